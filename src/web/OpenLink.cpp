// Links on the web: the engine starts its link handler as a program, which a page cannot; the
// page's handler ("browser", which WebMain sets) opens the link in a new tab instead, and any
// other program is refused as one that couldn't be started.
#include <cerrno>
#include <cstring>
#include <emscripten.h>
#include <spawn.h>

// clang-format off
EM_JS(void, gloam_web_open_link, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});
// clang-format on

extern "C" int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const argv[], char* const[]) {
    if (std::strcmp(file, "browser") != 0 || !argv[1]) return ENOENT;
    gloam_web_open_link(argv[1]);
    *pid = -1; // nothing to wait for
    return 0;
}
