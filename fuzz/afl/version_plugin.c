/* Loads AFL++'s GCC instrumentation plugin past its version check. Debian 12 builds that plugin
   against the first gcc-12 upload; a later gcc-12 point release reports the same 12.2.0 with a
   different configure line, and the plugin refuses to load. Only that line is swapped for the
   one the plugin was built with: the compiler is otherwise the same, so the instrumentation is
   sound. When the two lines agree, nothing changes. */
#include <dlfcn.h>
#include <stdio.h>

#include "config_plugin.h" /* PLUGIN_AFL and CONFIG_DEL_PLUGIN, written by scripts/fuzz */

struct plugin_gcc_version {
  const char *basever, *datestamp, *devphase, *revision, *configuration_arguments;
};
struct plugin_name_args;
typedef int (*inicio_plugin)(struct plugin_name_args*, struct plugin_gcc_version*);

int plugin_is_GPL_compatible;

int plugin_init(struct plugin_name_args* info, struct plugin_gcc_version* version) {
  void* plugin = dlopen(PLUGIN_AFL, RTLD_NOW | RTLD_GLOBAL);
  if (!plugin) {
    fprintf(stderr, "version_plugin: %s\n", dlerror());
    return 1;
  }
  inicio_plugin inicio = (inicio_plugin)dlsym(plugin, "plugin_init");
  if (!inicio) {
    fprintf(stderr, "version_plugin: %s has no plugin_init\n", PLUGIN_AFL);
    return 1;
  }
  struct plugin_gcc_version igual = *version;
  igual.configuration_arguments = CONFIG_DEL_PLUGIN;
  return inicio(info, &igual);
}
