// A network printer on 127.0.0.1 with an ephemeral port, for tests: it records every job it is
// sent, or misbehaves in one of the ways a real printer does.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velantro::pruebas {

class ImpresoraFalsa {
 public:
  enum class Modo {
    recibir,     // accepts and reads every connection to its end
    rechazar,    // the port is bound but nothing listens: connections are refused at once
    no_aceptar,  // listens with a full backlog and never accepts: connections hang
    no_leer,     // accepts with a small receive buffer and never reads
    responder,   // like recibir, through a small receive buffer, but first sends status bytes back
    reiniciar,   // accepts with a small receive buffer, reads nothing and resets it after 300 ms
  };

  struct Trabajo {
    std::string bytes;                          // everything one connection sent
    std::chrono::steady_clock::time_point fin;  // when the sender closed its side
  };

  explicit ImpresoraFalsa(Modo modo = Modo::recibir);
  ~ImpresoraFalsa();
  ImpresoraFalsa(const ImpresoraFalsa&) = delete;
  ImpresoraFalsa& operator=(const ImpresoraFalsa&) = delete;

  std::uint16_t puerto() const;

  // Jobs completed so far (connections whose sender closed), in order of completion.
  std::vector<Trabajo> trabajos() const;
  // Waits until at least `n` jobs are complete or the time passes; returns the jobs so far.
  std::vector<Trabajo> esperar_trabajos(std::size_t n,
                                        std::chrono::milliseconds espera = std::chrono::seconds(5)) const;
  // Connections accepted so far (recibir and no_leer).
  std::size_t aceptadas() const;

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

}  // namespace velantro::pruebas
