#include "updater/vulkan_probe.h"

// The types only: the loader is looked up at run time so that the launcher starts on machines without it.
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>

#include "platform/dynamic_library.h"

namespace quorvane::updater {

bool vulkan_available() { return vulkan_available_in("libvulkan.so.1"); }

bool vulkan_available_in(const char* library_name) {
  // Closed on every way out; no handle of the loader outlives the call.
  const auto loader = platform::DynamicLibrary::open(library_name);
  if (!loader) return false;

  const auto create_instance = reinterpret_cast<PFN_vkCreateInstance>(loader->symbol("vkCreateInstance"));
  const auto enumerate_devices =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(loader->symbol("vkEnumeratePhysicalDevices"));
  const auto destroy_instance = reinterpret_cast<PFN_vkDestroyInstance>(loader->symbol("vkDestroyInstance"));
  if (create_instance == nullptr || enumerate_devices == nullptr || destroy_instance == nullptr) return false;

  const VkApplicationInfo application{
      .sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
      .pNext = nullptr,
      .pApplicationName = "Quorvane",
      .applicationVersion = 1,
      .pEngineName = "Sondrak Launcher",
      .engineVersion = 1,
      .apiVersion = VK_API_VERSION_1_0,
  };
  const VkInstanceCreateInfo create_info{
      .sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
      .pNext = nullptr,
      .flags = 0,
      .pApplicationInfo = &application,
      .enabledLayerCount = 0,
      .ppEnabledLayerNames = nullptr,
      .enabledExtensionCount = 0,
      .ppEnabledExtensionNames = nullptr,
  };
#ifdef QUORVANE_LEAK_CHECKED
  // The loader loads the machine's drivers with the instance and closes them with it.
  const platform::LibrariesLoadedSince drivers;
#endif
  VkInstance instance = nullptr;
  if (create_instance(&create_info, nullptr, &instance) != VK_SUCCESS || instance == nullptr) return false;

  std::uint32_t device_count = 0;
  const VkResult enumerated = enumerate_devices(instance, &device_count, nullptr);
#ifdef QUORVANE_LEAK_CHECKED
  drivers.keep_for_leak_check();
#endif
  destroy_instance(instance, nullptr);
  return enumerated == VK_SUCCESS && device_count >= 1;
}

}  // namespace quorvane::updater
