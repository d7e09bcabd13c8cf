#include "updater/vulkan_probe.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvane::updater {
namespace {

// The library is still mapped in this process (dlopen with RTLD_NOLOAD only finds loaded ones).
bool still_loaded(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

struct FakeLoader {
  const char* name;
  const char* library;
  bool available;
  bool instance_asked;  // the probe got as far as vkCreateInstance
  bool enumerated;
};

const FakeLoader fake_loaders[] = {
    {"one device", FAKE_VULKAN_ONE_DEVICE, true, true, true},
    {"no device", FAKE_VULKAN_NO_DEVICE, false, true, true},
    {"enumeration fails with a count", FAKE_VULKAN_FAILED_ENUMERATION, false, true, true},
    {"instance refused", FAKE_VULKAN_REFUSED_INSTANCE, false, true, false},
    {"success without an instance", FAKE_VULKAN_NULL_INSTANCE, false, true, false},
    {"no vkDestroyInstance", FAKE_VULKAN_NO_DESTROY, false, false, false},
    // Its driver keeps memory until unloaded and loses more, as system drivers do: under LeakSanitizer the test
    // process must still end without a leak report, since none of it is the launcher's.
    {"loads a driver", FAKE_VULKAN_WITH_DRIVER, true, true, true},
};

TEST(VulkanProbe, AnswersEachWayALoaderCanRespond) {
  for (const auto& fake : fake_loaders) {
    // Held open by the test so that the fake's counters survive the probe's own close.
    void* held = dlopen(fake.library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr) << fake.name << ": " << dlerror();
    const auto* alive = static_cast<const int*>(dlsym(held, "fake_instances_alive"));
    const auto* matched = static_cast<const int*>(dlsym(held, "fake_create_info_matched"));
    const auto* enumerations = static_cast<const int*>(dlsym(held, "fake_enumeration_calls"));
    ASSERT_TRUE(alive && matched && enumerations) << fake.name;

    EXPECT_EQ(vulkan_available_in(fake.library), fake.available) << fake.name;
    // The fakes refuse any create-info other than the launcher's exact one.
    EXPECT_EQ(*matched, fake.instance_asked ? 1 : 0) << fake.name;
    EXPECT_EQ(*enumerations, fake.enumerated ? 1 : 0) << fake.name;
    EXPECT_EQ(*alive, 0) << fake.name << ": an instance was not destroyed";
    dlclose(held);
  }
}

TEST(VulkanProbe, LeavesNoLoaderLoaded) {
  for (const auto& fake : fake_loaders) {
    vulkan_available_in(fake.library);
    EXPECT_FALSE(still_loaded(fake.library)) << fake.name;
  }
}

TEST(VulkanProbe, MissingLoaderIsNoVulkan) {
  EXPECT_FALSE(vulkan_available_in("libquorvane-no-such-vulkan-loader.so.1"));
}

// Mesa's software driver (lavapipe) registers itself here; with it the machine has a device to offer.
bool software_driver_installed() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", ignored)) {
    if (entry.path().filename().string().starts_with("lvp_icd")) return true;
  }
  return false;
}

TEST(VulkanProbe, SystemLoaderWhenInstalled) {
  void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (loader == nullptr) GTEST_SKIP() << "no Vulkan loader (libvulkan.so.1) on this machine";
  dlclose(loader);

  const bool available = vulkan_available();
  EXPECT_FALSE(still_loaded("libvulkan.so.1"));
  if (software_driver_installed()) {
    EXPECT_TRUE(available) << "Mesa's lavapipe driver is installed but the probe found no device";
  }
}

}  // namespace
}  // namespace quorvane::updater
