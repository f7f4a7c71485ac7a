// The one executor type: what hands work to a pool (the worker pool). An empty
// one runs the work at once, on the caller's thread.
#pragma once
#include <functional>
#include <utility>

namespace velantro {

using Ejecutor = std::function<void(std::function<void()>)>;

inline void ejecutar_en(const Ejecutor& e, std::function<void()> trabajo) {
  if (e)
    e(std::move(trabajo));
  else
    trabajo();
}

}  // namespace velantro
