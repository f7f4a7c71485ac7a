// The hub's network runtime: the I/O threads, the worker pool, the TCP listeners that serve
// one router over HTTP/1.1, and the print queues. Only the files of this folder see Asio and
// Beast; this header does not, so the rest of the hub talks to the network through it.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "comun/envio_tcp.hpp"
#include "comun/error.hpp"
#include "http/router.hpp"

namespace velantro::red {

struct OpcionesRed {
  unsigned hilos_red = 2;                   // I/O threads: network reads and writes only
  unsigned hilos_trabajo = 0;               // worker pool, where every router call runs; 0: the number of cores
  unsigned hilos_servicios = 8;             // the outside-services pool (mail, WhatsApp, exchange rate...)
  std::chrono::milliseconds espera{30000};  // each read or write on a connection, idle keep-alive too
  std::size_t limite_cabecera = 16 * 1024;  // request line and headers
};

class Servidor {
 public:
  // Starts the I/O threads and both pools.
  explicit Servidor(OpcionesRed opciones);
  ~Servidor();
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Binds and listens on 0.0.0.0:puerto (0: an ephemeral port). Gives the bound port, or the
  // OS's own message.
  Resultado<std::uint16_t> abrir_ipv4(std::uint16_t puerto);
  // Binds and listens on [::]:puerto, IPv6 only (IPv4 never arrives there as a mapped address).
  Hecho abrir_ipv6(std::uint16_t puerto);

  // The serve tasks: accept on the listener opened before and serve each connection with the
  // router until detener. Transient accept failures (out of descriptors, aborted handshakes)
  // are logged and retried after a pause.
  void servir_ipv6(std::shared_ptr<const Router> router);
  void servir_ipv4(std::shared_ptr<const Router> router);

  // Runs the work on the worker pool; after detener the work is dropped unrun.
  void en_trabajadores(std::function<void()> trabajo);
  // The print queues: the bytes go to "host:puerto" after the sends already queued for that
  // destination, asynchronously (no thread waits on the printer), with the envio's deadlines.
  // `fin` runs once, on an I/O thread, so it must only hand work on; after detener it may never
  // run. Past LIMITE_COLA_TCP sends for one destination, `fin` gets cola_llena at once.
  void enviar_tcp(EnvioTcp envio, AlTerminarTcp fin);
  // The same as en_trabajadores on the outside-services pool, apart from the worker pool and the
  // print queues: a hung mail service never delays a request or a kitchen ticket.
  void en_servicios(std::function<void()> trabajo);

  // Stops the listeners, every connection and every send, waits for the I/O threads and for the
  // work already on the pool, and releases everything the connections held (routers included).
  // Idempotent.
  void detener();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velantro::red
