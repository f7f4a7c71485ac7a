// What every listener and connection of one Servidor share (internal to red).
#pragma once
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>

namespace velantro::red {

struct Entorno {
  boost::asio::thread_pool::executor_type trabajo;  // the worker pool
  // Where streamed bodies (the register's snapshot) are read and encoded, and the requests of the
  // routes that read the whole register are handled (PoliticaRuta::instantanea), apart from the
  // worker pool: a write never queues behind the pieces of several devices' snapshots or a backup.
  boost::asio::thread_pool::executor_type flujos;
  boost::asio::thread_pool::executor_type pool_servicios;  // deferred answers of outside services
  std::chrono::milliseconds espera;
  std::size_t limite_cabecera;
};

}  // namespace velantro::red
