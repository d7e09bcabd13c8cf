/* A stand-in for the system's Vulkan loader, built in several variants by this folder's CMakeLists.txt. It
   hands out an instance only for the launcher's exact create-info, and counts what the caller did so that a
   test holding the library open can read it afterwards. With FAKE_DRIVER, it loads that driver library with
   the instance and closes it with the instance, as the real loader does. */
#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <string.h>
#include <vulkan/vulkan.h>

/* Read by the tests through dlsym. */
int fake_instances_alive = 0;
int fake_create_info_matched = 0;
int fake_enumeration_calls = 0;

static int instance_object;

#if defined(FAKE_DRIVER)
static void* driver;

static int load_driver(void) {
  driver = dlopen(FAKE_DRIVER, RTLD_NOW | RTLD_LOCAL);
  if (driver == NULL) return 0;
  void (*start)(void) = NULL;
  *(void**)&start = dlsym(driver, "fake_driver_start"); /* ISO C has no cast from object to function pointer */
  if (start == NULL) return 0;
  start();
  return 1;
}
#endif

static int is_launcher_create_info(const VkInstanceCreateInfo* info) {
  const VkApplicationInfo* app = info->pApplicationInfo;
  return info->sType == VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO && info->pNext == NULL && info->flags == 0 &&
         info->enabledLayerCount == 0 && info->ppEnabledLayerNames == NULL && info->enabledExtensionCount == 0 &&
         info->ppEnabledExtensionNames == NULL && app != NULL && app->sType == VK_STRUCTURE_TYPE_APPLICATION_INFO &&
         app->pNext == NULL && app->pApplicationName != NULL && strcmp(app->pApplicationName, "Quorvane") == 0 &&
         app->applicationVersion == 1 && app->pEngineName != NULL &&
         strcmp(app->pEngineName, "Sondrak Launcher") == 0 && app->engineVersion == 1 &&
         app->apiVersion == VK_API_VERSION_1_0;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo* info,
                                                const VkAllocationCallbacks* allocator, VkInstance* instance) {
  fake_create_info_matched = is_launcher_create_info(info) && allocator == NULL && *instance == NULL;
  if (!fake_create_info_matched) return VK_ERROR_INCOMPATIBLE_DRIVER;
#if defined(FAKE_REFUSE_INSTANCE)
  return VK_ERROR_INCOMPATIBLE_DRIVER;
#elif defined(FAKE_NULL_INSTANCE)
  return VK_SUCCESS;
#else
#if defined(FAKE_DRIVER)
  if (!load_driver()) return VK_ERROR_INITIALIZATION_FAILED;
#endif
  *instance = (VkInstance)&instance_object;
  ++fake_instances_alive;
  return VK_SUCCESS;
#endif
}

VKAPI_ATTR VkResult VKAPI_CALL vkEnumeratePhysicalDevices(VkInstance instance, uint32_t* count,
                                                          VkPhysicalDevice* devices) {
  ++fake_enumeration_calls;
  /* The probe asks for the count only. */
  if (instance != (VkInstance)&instance_object || *count != 0 || devices != NULL) return VK_ERROR_INITIALIZATION_FAILED;
  *count = FAKE_DEVICE_COUNT;
  return FAKE_ENUMERATION_RESULT;
}

#if !defined(FAKE_NO_DESTROY)
VKAPI_ATTR void VKAPI_CALL vkDestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator) {
  if (instance != (VkInstance)&instance_object || allocator != NULL) return;
  --fake_instances_alive;
#if defined(FAKE_DRIVER)
  dlclose(driver);
#endif
}
#endif
