// The hub's own request and answer records: handlers and the access layer work on these, so
// only the network layer (red) includes Beast.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/error.hpp"
#include "comun/json.hpp"

namespace velantro {

using Cabeceras = std::vector<std::pair<std::string, std::string>>;  // names in lower case

class Suscripcion;  // comun/canal.hpp

// How the network layer keeps a websocket alive and bounded.
struct OpcionesWs {
  std::chrono::milliseconds latido{25000};  // a ping this often
  unsigned pongs_perdidos = 2;              // unanswered pings in a row that end the connection
  std::size_t cola = 16;                    // texts waiting behind the one being written, at most
  // The kernel's send buffer of the connection, in bytes (0: the system's, which on a loopback
  // can grow to megabytes): what a client that stops reading can pin besides the queue.
  int bufer_envio = 64 * 1024;
  // A page that sends more than this many messages a second for this many seconds in a row is
  // flooding: the connection is closed with 1008 (as past 1,024 frames in one message or 2 MiB
  // of input in one second, red/vigia_ws.hpp).
  unsigned mensajes_por_segundo = 50;
  unsigned segundos_de_exceso = 5;
};

// The hub's end of one websocket. The network layer calls these one at a time, in this order,
// on the worker pool: abrir once after the handshake, mensaje per text frame, cerrada once at
// the end (also when the greeting could not be sent).
class ExtremoWs {
 public:
  struct Apertura {
    std::shared_ptr<Suscripcion> suscripcion;  // the broadcast to relay
    std::string saludo;                        // the first text frame
    std::string recargar;                      // sent when the subscription reports lost texts
  };
  virtual ~ExtremoWs() = default;
  // `despertar` is called after every broadcast; it only schedules work.
  virtual Apertura abrir(std::function<void()> despertar) = 0;
  virtual void mensaje(std::string texto) = 0;
  virtual void cerrada() = 0;
  // Whether the connection may still be sent to; asked on the network thread before every send
  // (and after a wake-up), so it must be quick and safe beside the calls above. False ends the
  // connection with close 1008 "aparato quitado".
  virtual bool vigente() { return true; }
};

inline constexpr std::size_t LIMITE_CUERPO_JSON = 2 * 1024 * 1024;

// What a route asks of its callers, declared where the route is registered (api/rutas.cpp): the
// route table is the one place that says it, and the access layer, the network layer and the
// tests ask the router for it.
struct PoliticaRuta {
  std::size_t limite_cuerpo = LIMITE_CUERPO_JSON;  // the body limit, known before the body is read
  bool solo_caja = false;   // only from the main register itself (403 "Solo desde la caja principal")
  bool sin_enlace = false;  // no pairing needed: reached by devices that are not paired (yet)
  // Reads the whole register (a snapshot, a backup): handled on the snapshot pool, apart from the
  // writes' workers, where its pieces are read as well.
  bool instantanea = false;
};

// The main register itself: an IPv4 peer in 127/8 or exactly ::1 (not ::ffff:127.x.x.x).
bool es_loopback(std::string_view ip);

// What the access layer learned about a request.
struct Acceso {
  std::optional<std::string> aparato;  // id of the paired device whose token came, approved or not
  bool desde_caja = false;             // peer 127.x.x.x or exactly ::1
  std::string ip;                      // the peer's address as the listener saw it
  bool aprobado = false;               // `aparato` is approved
};

struct Peticion {
  std::string metodo;    // "GET", "POST", ...
  std::string destino;   // the raw request target; never logged (tokens travel in queries)
  std::string ruta;      // the path, without the query, not decoded
  std::string consulta;  // the query string after "?", not decoded
  Cabeceras cabeceras;
  std::string cuerpo;
  std::string ip_par;  // the peer's address as text (IPv4 dotted, IPv6 standard form)
  std::uint16_t puerto_par = 0;
  std::optional<Acceso> acceso;  // attached by the access layer for /api/ and /ws
  PoliticaRuta politica;         // of the route the request is for; set by the router before its layers

  // The request comes from the main register's own machine: as the access layer saw it, else (a
  // handler called without the layer) by its peer. Handlers read this, never the address.
  bool desde_caja() const;

  // First header of that (lower-case) name, or none.
  const std::string* cabecera(std::string_view nombre) const;
};

// A body made while it is sent (a register snapshot): the network layer asks for its pieces one
// at a time on the snapshot pool and writes each before asking again, so the body is never whole in
// memory. A failure part-way ends the connection: the peer never gets a body that looks complete.
class FlujoCuerpo {
 public:
  virtual ~FlujoCuerpo() = default;
  // Appends the body's next bytes to `trozo` (may block on the store); false once the body is
  // complete (the bytes appended by that call included).
  virtual Resultado<bool> leer(std::string& trozo) = 0;
};

// Where a deferred answer starts: on the worker thread (its waits are asynchronous), or on the
// outside-services pool (it blocks on a service).
enum class PoolDiferida : unsigned char { trabajo, servicios };

struct Respuesta {
  unsigned estado = 200;
  Cabeceras cabeceras;
  std::string cuerpo;
  // When set, the body is this file, streamed by the network layer in 64 KiB chunks.
  std::optional<std::filesystem::path> archivo;
  // When set, the body is this stream (chunked), and `cuerpo` is ignored.
  std::shared_ptr<FlujoCuerpo> flujo;
  // When set on a 101 answer, the network layer completes the websocket handshake (this
  // answer's headers included) and runs the connection with it.
  std::shared_ptr<ExtremoWs> websocket;
  OpcionesWs opciones_ws;
  // When set, the real answer waits on another machine (a printer): the network layer calls this
  // with the function that sends the answer, once, from whatever thread the wait ends on, with
  // this answer's headers added where that one lacks them (see `completar`). No thread waits.
  std::function<void(std::function<void(Respuesta)>)> diferida;
  // Where `diferida` starts: on the worker thread that built the answer (asynchronous waits,
  // such as a printer's), or on the outside-services pool (a blocking call to a service).
  PoolDiferida pool_diferida = PoolDiferida::trabajo;

  const std::string* cabecera(std::string_view nombre) const;
  bool tiene_cabecera(std::string_view nombre) const { return cabecera(nombre) != nullptr; }
  void poner_cabecera(std::string nombre, std::string valor);  // replaces
};

Respuesta respuesta_json(unsigned estado, const Json& cuerpo);
// The one way a handler answers an error: estado_http of its kind and {"error": its message}
// (+ "rechazo": true for a rule's refusal); an `interno` one shows TEXTO_INTERNO and logs the
// message, an `almacen` one logs it too.
Respuesta respuesta_error(const Error& e);
// The same for a text of a kind, and for an error answered as another kind (its message kept).
Respuesta respuesta_error(ClaseError clase, std::string_view mensaje);
Respuesta respuesta_error(ClaseError clase, const Error& e);
// The same with more members beside "error" (an object), for a client that acts on them.
Respuesta respuesta_error(ClaseError clase, std::string_view mensaje, const Json& mas);
// A fault of the hub (a handler or a deferred answer threw): the `interno` answer, the detail logged.
Respuesta fallo_interno(std::string_view detalle);
// A batch's failure, by its kind: a Rechazo 409 with "rechazo"; a store failure 500 (the page keeps
// and resends it, where it drops a change refused with 400); else 400.
inline Respuesta error_lote(const Error& e) { return respuesta_error(e); }
Respuesta texto_plano(unsigned estado, std::string texto);
// A 200 of that type whose body is `flujo`. Its first piece is read here: a body that ends there
// is answered whole, with its length, and one that fails there is answered as its error (nothing
// has been sent yet); a longer one streams.
Respuesta respuesta_flujo(std::shared_ptr<FlujoCuerpo> flujo, std::string tipo);
// An answer whose work waits on another machine: `empezar` starts it and hands the answer on.
using Entregar = std::function<void(Respuesta)>;
Respuesta diferir(std::function<void(Entregar)> empezar);
// Starts the answer's deferred work, if any, and gives `entregar` the final answer: the deferred
// one (a throw is fallo_interno) with the headers the layers put on the placeholder where it
// lacks them; any other answer at once, as it is.
void completar(Respuesta r, Entregar entregar);
// An answer whose work blocks on an outside service (mail, WhatsApp, exchange rate, ...): the
// network layer starts it on the outside-services pool, apart from the worker pool and the
// print queues, and sends what it returns.
Respuesta diferir_servicio(std::function<Respuesta()> trabajo);

using Manejador = std::function<Respuesta(Peticion&)>;

}  // namespace velantro
