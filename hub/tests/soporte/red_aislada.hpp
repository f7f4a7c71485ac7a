// A tablet on the restaurant's network for one test: a network namespace joined to this one by
// a veth pair, each end with its own address. Code run through `en_la_tableta` connects from
// inside the namespace, so the hub sees a real LAN peer. Made and deleted by the test itself;
// needs the right to create namespaces (root), and says so when it lacks it. A killed test leaves
// its namespace behind: the next one deletes those whose process is gone, and takes a subnet no
// interface holds, so a leftover or a test running beside it never takes its packets.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace velantro::pruebas {

class RedAislada {
 public:
  // None when the namespace or the pair cannot be made.
  static std::unique_ptr<RedAislada> crear() {
    // One test at a time picks and makes its network, so two never take the same subnet.
    const int cerrojo = ::open("/tmp/velantro-red-aislada.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (cerrojo >= 0) ::flock(cerrojo, LOCK_EX);
    borrar_huerfanas();
    auto r = std::unique_ptr<RedAislada>(new RedAislada());
    const bool hecha = r->elegir_red() && r->armar();
    if (cerrojo >= 0) ::close(cerrojo);
    if (!hecha) return nullptr;
    return r;
  }
  ~RedAislada() {
    ejecutar("ip link del " + lado_caja_);
    ejecutar("ip netns del " + nombre_);
  }
  RedAislada(const RedAislada&) = delete;
  RedAislada& operator=(const RedAislada&) = delete;

  const std::string& ip_caja() const { return ip_caja_; }
  const std::string& ip_tableta() const { return ip_tableta_; }

  // Runs `f` on a thread that lives inside the namespace, and gives its result.
  template <class F>
  auto en_la_tableta(F&& f) -> decltype(f()) {
    using R = decltype(f());
    std::optional<R> resultado;
    std::thread hilo([&] {
      const std::string ruta = "/var/run/netns/" + nombre_;
      const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      const bool dentro = ::setns(fd, CLONE_NEWNET) == 0;
      ::close(fd);
      if (dentro) resultado.emplace(f());
    });
    hilo.join();
    if (!resultado) return R{};
    return std::move(*resultado);
  }

 private:
  RedAislada() {
    const std::string sufijo = std::to_string(static_cast<unsigned>(::getpid()) % 1'000'000);
    nombre_ = PREFIJO + sufijo;
    lado_caja_ = "vt" + sufijo + "a";
    lado_tableta_ = "vt" + sufijo + "b";
  }

  static constexpr const char* PREFIJO = "vtns";

  // Namespaces of tests whose process has ended (deleting one takes its veth pair with it).
  static void borrar_huerfanas() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/var/run/netns", ec)) {
      const std::string n = e.path().filename().string();
      if (!n.starts_with(PREFIJO)) continue;
      const std::string resto = n.substr(std::char_traits<char>::length(PREFIJO));
      if (resto.empty() || resto.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto pid = static_cast<pid_t>(std::stol(resto));
      if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
      ejecutar("ip netns del " + n);
    }
  }

  // The addresses every interface here holds, as `ip -o -4 addr` prints them.
  static std::string direcciones() {
    std::string texto;
    if (FILE* f = ::popen("ip -o -4 addr show 2>/dev/null", "r")) {
      char b[4096];
      for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) texto.append(b, n);
      ::pclose(f);
    }
    return texto;
  }

  // A /30 of 10.213.0.0/16 that no interface holds, starting from one the pid picks.
  bool elegir_red() {
    const std::string usadas = direcciones();
    const auto inicio = static_cast<unsigned>(::getpid());
    constexpr unsigned REDES = 250 * 64;
    for (unsigned i = 0; i < REDES; ++i) {
      const unsigned k = (inicio + i) % REDES;
      const std::string base = "10.213." + std::to_string(k / 64) + ".";
      const unsigned cuarto = (k % 64) * 4;
      const std::string caja = base + std::to_string(cuarto + 1), tableta = base + std::to_string(cuarto + 2);
      if (usadas.find(" " + caja + "/") != std::string::npos || usadas.find(" " + tableta + "/") != std::string::npos)
        continue;
      ip_caja_ = caja;
      ip_tableta_ = tableta;
      return true;
    }
    return false;
  }

  static bool ejecutar(const std::string& orden) { return std::system((orden + " >/dev/null 2>&1").c_str()) == 0; }

  bool armar() {
    const std::string en_ns = "ip netns exec " + nombre_ + " ";
    return ejecutar("ip netns add " + nombre_) &&
           ejecutar("ip link add " + lado_caja_ + " type veth peer name " + lado_tableta_) &&
           ejecutar("ip link set " + lado_tableta_ + " netns " + nombre_) &&
           ejecutar("ip addr add " + ip_caja_ + "/30 dev " + lado_caja_) &&
           ejecutar("ip link set " + lado_caja_ + " up") &&
           ejecutar(en_ns + "ip addr add " + ip_tableta_ + "/30 dev " + lado_tableta_) &&
           ejecutar(en_ns + "ip link set " + lado_tableta_ + " up") && ejecutar(en_ns + "ip link set lo up");
  }

  std::string nombre_, lado_caja_, lado_tableta_, ip_caja_, ip_tableta_;
};

}  // namespace velantro::pruebas
