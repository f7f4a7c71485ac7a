// What one input did to a parser under test: whether the parser took it, and which property
// broke when it did. Shared by the fuzz harnesses and the seed-corpus test.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace velantro::fuzz {

struct Veredicto {
  bool aceptado = false;
  std::optional<std::string> falla;  // the broken property, with the text that broke it
};

inline Veredicto rechazado() { return {}; }
inline Veredicto aceptado() { return {true, std::nullopt}; }
inline Veredicto roto(std::string que) { return {true, std::move(que)}; }

// The fuzzer only notices crashes, so a broken property has to end the process.
inline void abortar_si_falla(const Veredicto& v) {
  if (!v.falla) return;
  std::fprintf(stderr, "%s\n", v.falla->c_str());
  std::abort();
}

}  // namespace velantro::fuzz
