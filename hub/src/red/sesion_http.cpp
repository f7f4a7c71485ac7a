#include "red/sesion_http.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <cerrno>
#include <exception>
#include <string_view>
#include <utility>

#include "comun/archivos.hpp"
#include "comun/memoria.hpp"
#include "comun/texto.hpp"
#include "red/red.hpp"
#include "red/sesion_ws.hpp"

namespace velantro::red {

namespace {

constexpr std::size_t TAM_TROZO = 64 * 1024;
constexpr std::size_t TAM_LECTURA = 64 * 1024;  // at most, per read from the socket
constexpr auto ESPERA_DRENAR = std::chrono::seconds(2);
// After a streamed answer this large the freed pieces go back to the system at once: a device
// loading a year's register should not leave the hub's resident size at its peak.
constexpr std::uint64_t FLUJO_GRANDE = 1024 * 1024;

// A handler that threw: the hub's fault, answered with an empty 500.
Respuesta fallo_del_manejador(const std::exception& e) {
  spdlog::error("atender petición: {}", e.what());
  Respuesta r;
  r.estado = 500;
  return r;
}

// Framing headers are the network layer's own; a handler's copy of them is ignored.
bool cabecera_de_marco(std::string_view n) {
  return beast::iequals(n, "content-length") || beast::iequals(n, "transfer-encoding") ||
         beast::iequals(n, "connection");
}

template <class Cuerpo>
void copiar_cabeceras(http::response<Cuerpo>& res, const Cabeceras& cabeceras) {
  for (const auto& [nombre, valor] : cabeceras) {
    if (cabecera_de_marco(nombre)) continue;
    // Known names go out in their usual spelling.
    auto campo = http::string_to_field(nombre);
    if (campo != http::field::unknown)
      res.insert(campo, valor);
    else
      res.insert(nombre, valor);
  }
}

bool sin_cuerpo(unsigned estado) { return (estado >= 100 && estado < 200) || estado == 204 || estado == 304; }

}  // namespace

struct SesionHttp::Archivo {
  int fd = -1;
  std::uint64_t tam = 0;
  std::uint64_t restante = 0;
  ~Archivo() {
    if (fd >= 0) ::close(fd);
  }
};

SesionHttp::SesionHttp(asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
                       std::shared_ptr<const Entorno> entorno)
    : stream_(std::move(socket)), router_(std::move(router)), entorno_(std::move(entorno)) {}

SesionHttp::~SesionHttp() = default;

void SesionHttp::iniciar() {
  error_code ec;
  auto par = stream_.socket().remote_endpoint(ec);
  if (ec) return;  // the peer is already gone
  // Address::to_string gives dotted IPv4 and the standard IPv6 text.
  ip_ = par.address().to_string();
  puerto_ = par.port();
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->leer(); });
}

Peticion SesionHttp::peticion_vacia() const {
  Peticion p;
  p.ip_par = ip_;
  p.puerto_par = puerto_;
  return p;
}

void SesionHttp::leer() {
  // What the last request set must not shape an answer to a request that fails to parse.
  version_ = 11;
  mantener_ = false;
  es_head_ = false;
  mejora_.reset();
  lector_.emplace(*router_, entorno_->limite_cabecera);
  // One wait for the whole head, however it trickles in.
  stream_.expires_after(entorno_->espera);
  procesar(lector_->poner(buffer_));
}

void SesionHttp::leer_mas() {
  stream_.async_read_some(buffer_.prepare(beast::read_size(buffer_, TAM_LECTURA)),
                          [self = shared_from_this()](const error_code& ec, std::size_t n) {
                            self->buffer_.commit(n);
                            if (ec == asio::error::eof) return self->procesar(self->lector_->sin_mas_datos());
                            if (ec && fin_normal(ec)) return self->fallo(ec, "leer");
                            if (ec)
                              return self->atender(self->lector_->peticion(self->peticion_vacia()),
                                                   std::pair{400u, std::string("Bad Request")}, true);
                            self->procesar(self->lector_->poner(self->buffer_));
                          });
}

void SesionHttp::procesar(LectorPeticion::Paso paso) {
  using Paso = LectorPeticion::Paso;
  version_ = lector_->version();
  mantener_ = lector_->mantener();
  es_head_ = lector_->es_head();
  switch (paso) {
    case Paso::falta: return leer_mas();
    case Paso::revisar: {
      // On the worker pool; a refusal is answered with the body unread (and so the connection
      // closed).
      Peticion p = lector_->peticion(peticion_vacia());
      stream_.expires_never();
      asio::post(entorno_->trabajo, [self = shared_from_this(), p = std::move(p)]() mutable {
        std::optional<Respuesta> no;
        try {
          no = self->router_->revisar_cabeza(p);
        } catch (const std::exception& e) {
          no = fallo_del_manejador(e);
        }
        if (no) return self->entregar(std::move(*no), nullptr, true);
        // A head check may lower the route's body limit for this caller (it never raises it).
        asio::post(self->stream_.get_executor(),
                   [self, limite = p.politica.limite_cuerpo] { self->procesar(self->lector_->seguir(limite)); });
      });
      return;
    }
    case Paso::cuerpo:
      stream_.expires_after(entorno_->espera);
      if (lector_->espera_continuar()) {
        continuar_.emplace(http::status::continue_, version_);
        http::async_write(stream_, *continuar_, [self = shared_from_this()](const error_code& e, std::size_t) {
          self->continuar_.reset();
          if (e) return self->fallo(e, "escribir 100");
          self->stream_.expires_after(self->entorno_->espera);
          self->procesar(self->lector_->poner(self->buffer_));
        });
        return;
      }
      return procesar(lector_->poner(buffer_));
    case Paso::lista: {
      Peticion p = lector_->peticion(peticion_vacia());
      // Kept for the handshake, should the router answer with a websocket.
      mejora_ = lector_->mejora();
      return atender(std::move(p), std::nullopt, !mantener_);
    }
    case Paso::rechazo: {
      const auto& r = lector_->rechazo();
      return atender(lector_->peticion(peticion_vacia()), std::pair{r.estado, r.texto}, true);
    }
    case Paso::cerrada: return fallo(http::error::end_of_stream, "leer");
  }
}

void SesionHttp::atender(Peticion p, std::optional<std::pair<unsigned, std::string>> propia, bool cerrar) {
  stream_.expires_never();
  if (propia) mantener_ = false;
  // A whole-register read runs where its pieces will be read: its allocations stay in the arenas
  // of that small pool instead of reaching one more worker's each time.
  const bool instantanea = !propia && router_->politica(p.metodo, p.ruta).instantanea;
  asio::post(instantanea ? entorno_->flujos : entorno_->trabajo, [self = shared_from_this(), p = std::move(p),
                                                                  propia = std::move(propia), cerrar]() mutable {
    Respuesta r;
    std::shared_ptr<Archivo> archivo;
    try {
      if (propia)
        r = self->router_->atender_con(p, [&](Peticion&) { return texto_plano(propia->first, propia->second); });
      else
        r = self->router_->atender(p);
      if (r.archivo) {
        // Opened here, off the I/O threads; a file that vanished since the router chose it is a
        // server fault, answered with the headers the layers already set.
        archivo = std::make_shared<Archivo>();
        archivo->fd = ::open(r.archivo->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        const bool abierto = archivo->fd >= 0 && ::fstat(archivo->fd, &st) == 0;
        if (!abierto || !S_ISREG(st.st_mode)) {
          spdlog::error("abrir archivo servido: {}", abierto ? std::string("no es un archivo") : mensaje_so(errno));
          archivo.reset();
          r.archivo.reset();
          r.estado = 500;
          r.cuerpo = "Internal Server Error";
          r.poner_cabecera("content-type", "text/plain; charset=utf-8");
        } else {
          archivo->tam = archivo->restante = static_cast<std::uint64_t>(st.st_size);
        }
      }
    } catch (const std::exception& e) {
      r = fallo_del_manejador(e);
      archivo.reset();
    }
    if (r.diferida) {
      // Waits on another machine: the worker thread goes back to answering requests and the
      // answer is sent whenever the wait ends. Work that blocks on an outside service starts on
      // the outside-services pool.
      auto enviar = [sesion = self, cerrar](Respuesta final) { sesion->entregar(std::move(final), nullptr, cerrar); };
      if (r.pool_diferida == PoolDiferida::servicios) {
        auto pool = self->entorno_->pool_servicios;  // before `self` moves into the task
        asio::post(pool, [r = std::move(r), enviar = std::move(enviar)]() mutable {
          completar(std::move(r), std::move(enviar));
        });
        return;
      }
      return completar(std::move(r), std::move(enviar));
    }
    self->entregar(std::move(r), std::move(archivo), cerrar);
  });
}

void SesionHttp::entregar(Respuesta r, std::shared_ptr<Archivo> archivo, bool cerrar) {
  asio::post(stream_.get_executor(), [self = shared_from_this(), r = std::move(r), archivo = std::move(archivo),
                                      cerrar]() mutable { self->escribir(std::move(r), std::move(archivo), cerrar); });
}

void SesionHttp::escribir(Respuesta r, std::shared_ptr<Archivo> archivo, bool cerrar) {
  if (r.websocket) {
    if (mejora_) {
      // The connection becomes a websocket: the stream goes to its session, and this one ends.
      auto ws = std::make_shared<SesionWs>(std::move(stream_), entorno_, std::move(r.websocket), r.opciones_ws);
      ws->aceptar(std::move(*mejora_), std::move(r.cabeceras));
      mejora_.reset();
      return;
    }
    r.websocket.reset();
    r.estado = 400;
    r.cuerpo = "Not a websocket handshake";
    r.poner_cabecera("content-type", "text/plain; charset=utf-8");
    cerrar = true;
  }
  bool mantener = mantener_ && !cerrar;
  if (sin_cuerpo(r.estado)) {
    r.cuerpo.clear();
    archivo.reset();
  }
  auto preparar = [&](auto& res) {
    copiar_cabeceras(res, r.cabeceras);
    res.keep_alive(mantener);
  };
  auto listo = [self = shared_from_this(), cerrar = !mantener](const error_code& ec, std::size_t) {
    self->al_escribir(ec, cerrar);
  };
  stream_.expires_after(entorno_->espera);

  if (es_head_) {
    // The headers GET would send, with the length of the body it would carry.
    res_head_.emplace(static_cast<http::status>(r.estado), version_);
    preparar(*res_head_);
    if (!sin_cuerpo(r.estado) && !r.flujo) res_head_->content_length(archivo ? archivo->tam : r.cuerpo.size());
    http::async_write(stream_, *res_head_, std::move(listo));
    return;
  }
  if (r.flujo && !sin_cuerpo(r.estado)) {
    // Chunked, so a body cut short never looks complete; HTTP/1.0 has no chunks, and its body
    // ends with the connection.
    flujo_ = std::move(r.flujo);
    enviados_flujo_ = 0;
    cerrar_tras_archivo_ = !mantener || version_ < 11;
    res_archivo_.emplace(static_cast<http::status>(r.estado), version_);
    preparar(*res_archivo_);
    if (version_ >= 11)
      res_archivo_->chunked(true);
    else
      res_archivo_->keep_alive(false);
    res_archivo_->body().data = nullptr;
    res_archivo_->body().more = true;
    serializador_.emplace(*res_archivo_);
    http::async_write_header(stream_, *serializador_, [self = shared_from_this()](const error_code& ec, std::size_t) {
      if (ec) return self->fallo(ec, "escribir cabecera");
      self->leer_flujo();
    });
    return;
  }
  if (archivo && archivo->tam > 0) {
    archivo_ = std::move(archivo);
    cerrar_tras_archivo_ = !mantener;
    res_archivo_.emplace(static_cast<http::status>(r.estado), version_);
    preparar(*res_archivo_);
    res_archivo_->content_length(archivo_->tam);
    res_archivo_->body().data = nullptr;
    res_archivo_->body().more = true;
    serializador_.emplace(*res_archivo_);
    http::async_write_header(stream_, *serializador_, [self = shared_from_this()](const error_code& ec, std::size_t) {
      if (ec) return self->fallo(ec, "escribir cabecera");
      self->leer_trozo();
    });
    return;
  }
  res_.emplace(static_cast<http::status>(r.estado), version_);
  preparar(*res_);
  res_->body() = std::move(r.cuerpo);
  res_->prepare_payload();
  http::async_write(stream_, *res_, std::move(listo));
}

void SesionHttp::leer_trozo() {
  // Disk reads happen on the worker pool; the strand only writes what was read.
  asio::post(entorno_->trabajo, [self = shared_from_this()] {
    auto& a = *self->archivo_;
    self->trozo_.resize(TAM_TROZO);
    std::size_t quiero = static_cast<std::size_t>(std::min<std::uint64_t>(TAM_TROZO, a.restante));
    std::size_t n = 0;
    while (n < quiero) {
      ssize_t leidos = ::read(a.fd, self->trozo_.data() + n, quiero - n);
      if (leidos < 0 && errno == EINTR) continue;
      if (leidos <= 0) break;
      n += static_cast<std::size_t>(leidos);
    }
    auto ejecutor = self->stream_.get_executor();
    asio::post(ejecutor, [self, n] { self->escribir_trozo(n); });
  });
}

void SesionHttp::escribir_trozo(std::size_t n) {
  if (n == 0) {
    // The file shrank or failed under us: the promised length cannot be kept.
    spdlog::warn("archivo servido más corto que su tamaño");
    archivo_.reset();
    error_code ignorado;
    stream_.socket().close(ignorado);
    return;
  }
  archivo_->restante -= n;
  auto& cuerpo = res_archivo_->body();
  cuerpo.data = trozo_.data();
  cuerpo.size = n;
  cuerpo.more = archivo_->restante > 0;
  stream_.expires_after(entorno_->espera);
  http::async_write(stream_, *serializador_, [self = shared_from_this()](error_code ec, std::size_t) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return self->fallo(ec, "escribir archivo");
    if (self->archivo_->restante > 0) return self->leer_trozo();
    self->al_escribir(ec, self->cerrar_tras_archivo_);
  });
}

void SesionHttp::leer_flujo() {
  asio::post(entorno_->flujos, [self = shared_from_this(), flujo = flujo_] {
    self->trozo_flujo_.clear();
    Resultado<bool> paso = false;
    try {
      paso = flujo->leer(self->trozo_flujo_);
    } catch (const std::exception& e) {
      paso = velantro::fallo(std::string(e.what()));
    }
    auto ejecutor = self->stream_.get_executor();
    asio::post(ejecutor, [self, paso = std::move(paso)]() mutable { self->escribir_flujo(std::move(paso)); });
  });
}

void SesionHttp::escribir_flujo(Resultado<bool> paso) {
  if (!paso) {
    // Nothing may close the body now: the connection ends and the peer sees a cut answer.
    spdlog::warn("respuesta cortada: {}", paso.error().mensaje);
    soltar_flujo();
    error_code ignorado;
    stream_.socket().close(ignorado);
    return;
  }
  const bool mas = *paso;
  if (mas && trozo_flujo_.empty()) return leer_flujo();
  enviados_flujo_ += trozo_flujo_.size();
  auto& cuerpo = res_archivo_->body();
  cuerpo.data = trozo_flujo_.empty() ? nullptr : trozo_flujo_.data();
  cuerpo.size = trozo_flujo_.size();
  cuerpo.more = mas;
  stream_.expires_after(entorno_->espera);
  http::async_write(stream_, *serializador_, [self = shared_from_this(), mas](error_code ec, std::size_t) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec) return self->fallo(ec, "escribir respuesta");
    if (mas) return self->leer_flujo();
    self->soltar_flujo();
    self->al_escribir(ec, self->cerrar_tras_archivo_);
  });
}

void SesionHttp::soltar_flujo() {
  // Ends the stream's reads (a snapshot's read transaction) before anything else waits.
  flujo_.reset();
  std::string().swap(trozo_flujo_);
  // Off the worker pool: the trim locks each arena in turn.
  if (enviados_flujo_ >= FLUJO_GRANDE) asio::post(entorno_->flujos, [] { devolver_memoria_libre(); });
  enviados_flujo_ = 0;
}

void SesionHttp::al_escribir(const error_code& ec, bool cerrar) {
  res_.reset();
  res_head_.reset();
  serializador_.reset();
  res_archivo_.reset();
  archivo_.reset();
  if (ec) return fallo(ec, "escribir");
  if (cerrar) return terminar();
  leer();
}

void SesionHttp::terminar() {
  // Send FIN, then read and drop what the peer still sends for a moment: closing with unread
  // bytes would reset the connection and could destroy the answer before the peer reads it.
  error_code ignorado;
  stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignorado);
  descarte_.resize(16 * 1024);
  stream_.expires_after(ESPERA_DRENAR);
  drenar();
}

void SesionHttp::drenar() {
  stream_.async_read_some(asio::buffer(descarte_), [self = shared_from_this()](const error_code& ec, std::size_t) {
    if (!ec) self->drenar();
  });
}

void SesionHttp::fallo(const error_code& ec, const char* que) {
  if (!fin_normal(ec)) spdlog::warn("conexión {}: {}", que, ec.message());
  soltar_flujo();
  error_code ignorado;
  stream_.socket().close(ignorado);
}

}  // namespace velantro::red
