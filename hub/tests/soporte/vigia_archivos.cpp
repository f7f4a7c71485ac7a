/*
 * Reports the first file of interest opened or created in a set of watched folders, using one
 * non-blocking inotify descriptor. vigilar registers folders and remembers which descriptor stands
 * for which path; esperar reads events, turns them back into paths through that table and adds
 * newly created subfolders to it. vaciar is esperar with a filter that accepts nothing and no time
 * to wait.
 */
#include "soporte/vigia_archivos.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace velantro::pruebas {

namespace {
constexpr std::uint32_t EVENTOS = IN_CREATE | IN_OPEN;
}

VigiaArchivos::VigiaArchivos() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

VigiaArchivos::~VigiaArchivos() {
  if (fd_ >= 0) ::close(fd_);
}

bool VigiaArchivos::vigilar(const std::filesystem::path& carpeta) {
  if (fd_ < 0) return false;
  const int w = ::inotify_add_watch(fd_, carpeta.c_str(), EVENTOS | IN_ONLYDIR);
  if (w < 0) return false;
  // inotify returns the same descriptor for a folder already watched, so a repeat adds no second
  // entry.
  if (std::ranges::find(vigiladas_, w, &std::pair<int, std::filesystem::path>::first) == vigiladas_.end())
    vigiladas_.emplace_back(w, carpeta);
  return true;
}

void VigiaArchivos::vaciar() {
  (void)esperar([](std::string_view) { return false; }, std::chrono::milliseconds(0));
}

std::optional<std::filesystem::path> VigiaArchivos::esperar(const std::function<bool(std::string_view)>& interesa,
                                                            std::chrono::milliseconds espera) {
  if (fd_ < 0) return std::nullopt;
  const auto fin = std::chrono::steady_clock::now() + espera;
  alignas(inotify_event) char buf[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      std::optional<std::filesystem::path> hallado;
      std::vector<std::filesystem::path> nuevas;
      for (ssize_t i = 0; i < n;) {
        inotify_event e;
        std::memcpy(&e, buf + i, sizeof e);
        // The name is padded with NULs up to e.len, so strnlen finds its real end while the step
        // below skips the whole field: "a.db" padded to 16 bytes after a 16-byte header advances i
        // by 32.
        const std::string_view nombre(buf + i + sizeof e, ::strnlen(buf + i + sizeof e, e.len));
        i += static_cast<ssize_t>(sizeof e + e.len);
        const auto v = std::ranges::find(vigiladas_, e.wd, &std::pair<int, std::filesystem::path>::first);
        // An empty name means the event concerns the watched folder itself.
        if (v == vigiladas_.end() || nombre.empty()) continue;
        if ((e.mask & IN_ISDIR) && (e.mask & IN_CREATE))
          nuevas.push_back(v->second / nombre);
        else if (!(e.mask & IN_ISDIR) && !hallado && interesa(nombre))
          hallado = v->second / nombre;
      }
      for (const auto& c : nuevas) vigilar(c);
      if (hallado) return hallado;
      // Reads again before looking at the deadline, so even a zero wait empties the queue.
      continue;
    }
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (queda.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(queda.count(), 100)));
  }
}

}  // namespace velantro::pruebas
