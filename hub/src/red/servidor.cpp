#include "red/servidor.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "red/colas_tcp.hpp"
#include "red/entorno.hpp"
#include "red/escucha.hpp"

namespace velantro::red {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

unsigned o_nucleos(unsigned n) { return n ? n : std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

struct Servidor::Impl {
  // Declared in destruction order's reverse: the listeners and the connections (owned by the
  // handlers queued in the io_context) go before the io_context, the pool last.
  std::optional<asio::thread_pool> servicios;
  std::optional<asio::thread_pool> trabajo;
  std::optional<asio::thread_pool> flujos;
  std::optional<asio::io_context> ioc;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guardia;
  std::vector<std::thread> hilos;
  std::shared_ptr<const Entorno> entorno;
  std::shared_ptr<Escucha> v4, v6;
  std::shared_ptr<ColasTcp> colas;
  std::mutex m;
  bool detenido = false;
};

Servidor::Servidor(OpcionesRed opciones) : impl_(std::make_unique<Impl>()) {
  auto& i = *impl_;
  i.servicios.emplace(std::max(1u, opciones.hilos_servicios));
  const unsigned hilos = o_nucleos(opciones.hilos_trabajo);
  i.trabajo.emplace(hilos);
  // A third of the workers: serialising and compressing snapshots is all processor time, and
  // several devices loading at once on more threads take the cores the writes need.
  i.flujos.emplace(std::max(1u, hilos / 3));
  i.ioc.emplace(static_cast<int>(std::max(1u, opciones.hilos_red)));
  i.guardia.emplace(i.ioc->get_executor());
  i.entorno =
      std::make_shared<const Entorno>(Entorno{i.trabajo->get_executor(), i.flujos->get_executor(),
                                              i.servicios->get_executor(), opciones.espera, opciones.limite_cabecera});
  i.colas = std::make_shared<ColasTcp>(*i.ioc);
  for (unsigned n = 0; n < std::max(1u, opciones.hilos_red); ++n)
    i.hilos.emplace_back([&ioc = *i.ioc] {
      for (;;) {
        try {
          ioc.run();
          return;
        } catch (const std::exception& e) {
          // A handler's failure must not take the I/O thread down with it.
          spdlog::error("hilo de red: {}", e.what());
        }
      }
    });
}

Servidor::~Servidor() { detener(); }

Resultado<std::uint16_t> Servidor::abrir_ipv4(std::uint16_t puerto) {
  auto e = std::make_shared<Escucha>(*impl_->ioc, impl_->entorno);
  if (auto r = e->abrir(tcp::endpoint(asio::ip::address_v4::any(), puerto), false); !r)
    return std::unexpected(r.error());
  impl_->v4 = e;
  return e->puerto();
}

Hecho Servidor::abrir_ipv6(std::uint16_t puerto) {
  auto e = std::make_shared<Escucha>(*impl_->ioc, impl_->entorno);
  if (auto r = e->abrir(tcp::endpoint(asio::ip::address_v6::any(), puerto), true); !r) return r;
  impl_->v6 = e;
  return {};
}

void Servidor::servir_ipv6(std::shared_ptr<const Router> router) {
  if (impl_->v6) impl_->v6->servir(std::move(router));
}

void Servidor::servir_ipv4(std::shared_ptr<const Router> router) {
  if (impl_->v4) impl_->v4->servir(std::move(router));
}

namespace {

void enviar(asio::thread_pool& pool, std::function<void()> trabajo) {
  asio::post(pool, [t = std::move(trabajo)] {
    try {
      t();
    } catch (const std::exception& e) {
      spdlog::error("trabajo: {}", e.what());
    }
  });
}

}  // namespace

void Servidor::en_trabajadores(std::function<void()> trabajo) {
  std::lock_guard<std::mutex> g(impl_->m);
  if (impl_->detenido) return;
  enviar(*impl_->trabajo, std::move(trabajo));
}

void Servidor::enviar_tcp(EnvioTcp envio, AlTerminarTcp fin) {
  // Under the lock, so the io_context cannot go away under the call (enviar never runs `fin`
  // inline).
  std::lock_guard<std::mutex> g(impl_->m);
  if (impl_->detenido) return;
  impl_->colas->enviar(std::move(envio), std::move(fin));
}

void Servidor::en_servicios(std::function<void()> trabajo) {
  std::lock_guard<std::mutex> g(impl_->m);
  if (impl_->detenido) return;
  enviar(*impl_->servicios, std::move(trabajo));
}

void Servidor::detener() {
  auto& i = *impl_;
  {
    std::lock_guard<std::mutex> g(i.m);
    if (i.detenido) return;
    i.detenido = true;
  }
  // Network first: no new request reaches the pool once the I/O threads are gone; answers the
  // pool still posts back stay queued, unrun, and are destroyed with the io_context.
  i.guardia.reset();
  i.ioc->stop();
  for (auto& h : i.hilos) h.join();
  i.hilos.clear();
  i.trabajo->join();
  i.flujos->join();
  i.servicios->join();  // the worker pool's work may have handed it more
  i.v4.reset();
  i.v6.reset();
  i.ioc.reset();  // destroys the queued handlers, and with them the connections and their routers
  i.colas.reset();
  i.trabajo.reset();
  i.flujos.reset();
  i.servicios.reset();
}

}  // namespace velantro::red
