// What every listener and connection of one Servidor share (internal to red).
#pragma once
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstddef>

namespace velantro::red {

struct Entorno {
  boost::asio::thread_pool::executor_type trabajo;         // the worker pool
  boost::asio::thread_pool::executor_type pool_servicios;  // deferred answers of outside services
  std::chrono::milliseconds espera;
  std::size_t limite_cabecera;
};

}  // namespace velantro::red
