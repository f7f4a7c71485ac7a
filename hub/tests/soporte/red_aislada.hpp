// A tablet on the restaurant's network for one test: a network namespace joined to this one by
// a veth pair, each end with its own address. Code run through `en_la_tableta` connects from
// inside the namespace, so the hub sees a real LAN peer. Made and deleted by the test itself;
// needs the right to create namespaces (root), and says so when it lacks it.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace velantro::pruebas {

class RedAislada {
 public:
  // None when the namespace or the pair cannot be made.
  static std::unique_ptr<RedAislada> crear() {
    auto r = std::unique_ptr<RedAislada>(new RedAislada());
    if (!r->armar()) return nullptr;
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
    const auto n = static_cast<unsigned>(::getpid());
    const std::string sufijo = std::to_string(n % 1'000'000);
    nombre_ = "vtns" + sufijo;
    lado_caja_ = "vt" + sufijo + "a";
    lado_tableta_ = "vt" + sufijo + "b";
    const std::string red = "10.213." + std::to_string(n % 250) + ".";
    ip_caja_ = red + "1";
    ip_tableta_ = red + "2";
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
