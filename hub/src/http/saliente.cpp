/*
 * Sends HTTP requests to other servers through libcurl and turns its failures into texts a person
 * can read. The public calls differ in the Modo they put in a Transferencia; transferir then
 * checks the request, sets up a curl handle and runs it, while the callbacks fill that same
 * Transferencia with status, headers and body. An answer of any status counts as a success, and
 * only a failed transfer is an error. A handle is made for one call or kept in a Conexion, which
 * Conexiones lends to one call at a time. The address checks at the end use the same parser as the
 * transfers.
 */
#include "http/saliente.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "http/http.hpp"

namespace velantro::saliente {

namespace {

// What becomes of the body: `completa` keeps it in memory up to a cap, `estado` stops at the end
// of the head, and `archivo` writes a 2xx body to disk and stops at the head for any other status.
enum class Modo { completa, estado, archivo };

// Needed before any other curl call. A thread that arrives while another is initializing waits
// inside call_once until it is done.
void iniciar_curl() {
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The characters HTTP allows in a method or header name. Spaces, colons and line ends are refused,
// so a name cannot spill into the rest of the request head.
bool es_token(std::string_view t) {
  if (t.empty()) return false;
  for (unsigned char c : t) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool iguales_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto baja = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (baja(a[i]) != baja(b[i])) return false;
  }
  return true;
}

// The end also loses CR and LF, because curl hands over header lines with their line end: "
// 12\r\n" becomes "12", and the blank line that closes a head becomes empty.
std::string_view recortar_espacios(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  return t;
}

// A parsed address. The curl handle is passed on to the transfer, so this must live until the
// transfer ends. An IPv6 `host` keeps its brackets.
struct Url {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h{nullptr, curl_url_cleanup};
  std::string host;
  unsigned puerto = 0;
};

// curl allocates the text, so it is copied and released with curl_free. A part that is missing or
// cannot be read gives an empty string.
std::string parte(CURLU* u, CURLUPart p, unsigned banderas = 0) {
  char* v = nullptr;
  if (curl_url_get(u, p, &v, banderas) != CURLUE_OK || !v) return {};
  std::string s(v);
  curl_free(v);
  return s;
}

// Tells a missing part from an empty one, which `parte` returns alike.
bool tiene_parte(CURLU* u, CURLUPart p) {
  char* v = nullptr;
  const CURLUcode r = curl_url_get(u, p, &v, 0);
  if (v) curl_free(v);
  return r == CURLUE_OK;
}

Resultado<Url> analizar(const std::string& texto) {
  Url u;
  u.h.reset(curl_url());
  if (!u.h) return fallo(std::string(SIN_CLIENTE));
  // curl_url_set reads up to the first NUL, so an address with one inside would be judged by its
  // beginning alone. With no flags given, an address without a scheme is refused as well.
  if (texto.empty() || texto.find('\0') != std::string::npos ||
      curl_url_set(u.h.get(), CURLUPART_URL, texto.c_str(), 0) != CURLUE_OK)
    return fallo(std::string(DIRECCION_INVALIDA));
  const std::string esquema = parte(u.h.get(), CURLUPART_SCHEME);
  if (esquema != "http" && esquema != "https") return fallo(std::string(DIRECCION_INVALIDA));
  // Credentials in the address would travel to whichever host the rest names; and a user part
  // is how "http://localhost:1@elsewhere/" passes for this computer to a text check.
  if (tiene_parte(u.h.get(), CURLUPART_USER) || tiene_parte(u.h.get(), CURLUPART_PASSWORD) ||
      tiene_parte(u.h.get(), CURLUPART_OPTIONS))
    return fallo(std::string(DIRECCION_CON_USUARIO));
  u.host = parte(u.h.get(), CURLUPART_HOST);
  if (u.host.empty()) return fallo(std::string(DIRECCION_INVALIDA));
  // The flag supplies the scheme's port when the address names none: 443 for https, 80 for http.
  const std::string puerto = parte(u.h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  u.puerto = static_cast<unsigned>(std::strtoul(puerto.c_str(), nullptr, 10));
  return u;
}

// Judges the text alone and looks nothing up: a name other than localhost is not local, even if it
// would resolve to this computer.
bool host_local(std::string_view host) {
  if (iguales_sin_caso(host, "localhost")) return true;
  // es_loopback takes bare addresses, so "[::1]" is passed as "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return es_loopback(host);
}

// What the callbacks of one transfer share.
struct Transferencia {
  Modo modo = Modo::completa;
  bool repetible = false;  // GET or HEAD: libcurl may send it again on a fresh connection
  // Counted in antes_de_enviar, which stops a second send when `repetible` is false.
  unsigned envios = 0;     // times libcurl was about to write the request
  // Applies to `completa` only; a download to a file has no size cap.
  std::size_t tope = 0;
  unsigned estado = 0;
  bool cabeza_lista = false;  // the final (non-1xx) head has ended
  bool excedido = false;
  // The progress function returned false.
  bool detenido = false;
  bool fallo_disco = false;
  CabecerasSalientes cabeceras;
  std::string cuerpo;
  const std::filesystem::path* destino = nullptr;  // opened at the first byte of a 2xx body
  std::unique_ptr<std::FILE, decltype(&std::fclose)> archivo{nullptr, std::fclose};
  const Progreso* progreso = nullptr;
  std::uint64_t hechos = 0;
  // Stays empty when the answer gives no Content-Length or one that is not a plain number.
  std::optional<std::uint64_t> total;
};

// curl calls this once per head line, the status line and the closing blank line included.
// Returning anything but `n` makes it end the transfer.
std::size_t al_recibir_cabecera(char* datos, std::size_t, std::size_t n, void* yo) {
  auto& t = *static_cast<Transferencia*>(yo);
  std::string_view linea(datos, n);
  if (t.cabeza_lista) return n;  // trailers
  if (linea.starts_with("HTTP/")) {
    // A new head (after a 1xx): its headers replace the interim ones.
    t.cabeceras.clear();
    auto sp = linea.find(' ');
    // The three characters after the first space: "HTTP/1.1 200 OK" gives 200. A line without a
    // space gives 0.
    t.estado = sp == std::string_view::npos
                   ? 0
                   : static_cast<unsigned>(std::strtoul(std::string(linea.substr(sp + 1, 3)).c_str(), nullptr, 10));
    return n;
  }
  if (recortar_espacios(linea).empty()) {
    if (t.estado >= 100 && t.estado < 200) return n;  // an interim answer: the real one follows
    t.cabeza_lista = true;
    if (auto* cl = [&]() -> const std::string* {
          for (auto& [k, v] : t.cabeceras)
            if (iguales_sin_caso(k, "content-length")) return &v;
          return nullptr;
        }()) {
      // The number must fill the whole value: "12" sets the total, while "12, 12" stops at the
      // comma and leaves it unset.
      char* fin = nullptr;
      const auto v = std::strtoull(cl->c_str(), &fin, 10);
      if (fin && *fin == '\0' && !cl->empty()) t.total = v;
    }
    // The announced body in one allocation, not grown by copies (a length past the cap gets
    // nothing: the body fails at the cap as it arrives).
    if (t.modo == Modo::completa && t.total && *t.total <= t.tope) t.cuerpo.reserve(static_cast<std::size_t>(*t.total));
    // Returning short ends the transfer here (CURLE_WRITE_ERROR, taken as done below).
    if (t.modo == Modo::estado) return 0;
    // Ending here means an error page is never written over the destination, which is opened only
    // when body bytes arrive.
    if (t.modo == Modo::archivo && !exitoso(t.estado)) return 0;
    return n;
  }
  auto dos = linea.find(':');
  if (dos != std::string_view::npos)
    t.cabeceras.emplace_back(std::string(linea.substr(0, dos)), std::string(recortar_espacios(linea.substr(dos + 1))));
  return n;
}

// Receives the body piece by piece. As with the headers, a short return ends the transfer, and the
// flag set just before it tells transferir why.
std::size_t al_recibir_cuerpo(char* datos, std::size_t, std::size_t n, void* yo) {
  auto& t = *static_cast<Transferencia*>(yo);
  if (t.modo == Modo::completa) {
    // Checked before appending, so memory never holds more than the cap. With a cap of 10 and 8
    // bytes held, a piece of 2 fits and one of 3 is refused.
    if (t.cuerpo.size() + n > t.tope) {
      t.excedido = true;
      return 0;
    }
    t.cuerpo.append(datos, n);
    return n;
  }
  if (t.modo == Modo::archivo && t.destino) {
    // The mode empties an existing file, and its "e" keeps the descriptor from child processes.
    if (!t.archivo) t.archivo.reset(std::fopen(t.destino->c_str(), "wbe"));
    if (!t.archivo || std::fwrite(datos, 1, n, t.archivo.get()) != n) {
      t.fallo_disco = true;
      return 0;
    }
    t.hechos += n;
    // Both a missing pointer and an empty function mean that nobody follows the progress. The
    // bytes are already written when it is asked.
    if (t.progreso && *t.progreso && !(*t.progreso)(t.hechos, t.total)) {
      t.detenido = true;
      return 0;
    }
    return n;
  }
  return 0;
}

// Called each time libcurl is about to write the request: more than once in one transfer is
// its own resend after a reused connection closed, which only a repeatable request may take.
int antes_de_enviar(void* yo, char*, char*, int, int) {
  auto& t = *static_cast<Transferencia*>(yo);
  // The first send counts 1 and passes. For a POST a second one would count 2 and is aborted,
  // since the server may already have acted on the first; the caller then gets the CORTADA text.
  if (++t.envios > 1 && !t.repetible) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

// The curl codes reported as a failed secure connection, with curl's detail. A code outside this
// list and outside transferir's own switch ends as CORTADA.
bool es_tls(CURLcode c) {
  switch (c) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
  }
}

// Owns a curl header list. curl copies each line, so the strings passed in may be temporary.
struct Lista {
  curl_slist* l = nullptr;
  ~Lista() { curl_slist_free_all(l); }
  bool agregar(const std::string& linea) {
    auto* n = curl_slist_append(l, linea.c_str());
    // A failed append leaves the old list as it was, so `l` keeps it and the destructor still
    // frees it.
    if (!n) return false;
    l = n;
    return true;
  }
};

// curl opens its sockets without close-on-exec; a child forked meanwhile (the desktop program's
// web view starts helpers at any time) would hold a kept connection open.
curl_socket_t abrir_socket(void*, curlsocktype, curl_sockaddr* d) {
  // The flag is set by the same call that creates the socket, leaving no moment in which a fork
  // could inherit it.
  const int fd = ::socket(d->family, d->socktype | SOCK_CLOEXEC, d->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// A kept handle's options point into this call's frame (headers, error buffer, URL, the
// transfer): they are cleared when it ends, the open connection kept.
struct Restablecer {
  // Null for a handle made for one call, which is destroyed instead of reset.
  CURL* c;
  ~Restablecer() {
    if (c) curl_easy_reset(c);
  }
};

// Runs one request to its end and leaves the result in `t`, whose mode, cap and destination the
// caller has set. With `guardada` it works on that handle and can reuse its open connection;
// without it, it makes a handle and destroys it on return. Success means that a full head arrived,
// and a body too where the mode wants one.
Hecho transferir(const Pedido& p, const Opciones& o, Transferencia& t, CURL* guardada = nullptr) {
  iniciar_curl();
  // Refused before anything is resolved or connected: nothing of the request leaves the hub.
  if (!es_token(p.metodo)) return fallo(std::string(SIN_CLIENTE));
  for (auto& [k, v] : p.cabeceras)
    if (!es_token(k) || !valor_cabecera_valido(v)) return fallo(std::string(CABECERA_INVALIDA));
  auto url = analizar(p.url);
  if (!url) return fallo(std::move(url.error()));

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(guardada ? nullptr : curl_easy_init(), curl_easy_cleanup);
  CURL* c = guardada ? guardada : h.get();
  if (!c) return fallo(std::string(SIN_CLIENTE));
  const Restablecer restablecer{guardada};
  // The comparison is exact, so a method in lower case counts as not repeatable.
  t.repetible = p.metodo == "GET" || p.metodo == "HEAD";

  Lista cabeceras;
  bool con_accept = false, con_tipo = false;
  for (auto& [k, v] : p.cabeceras) {
    con_accept |= iguales_sin_caso(k, "accept");
    con_tipo |= iguales_sin_caso(k, "content-type");
    // "Name;" is curl's way of sending a header with an empty value.
    if (!cabeceras.agregar(v.empty() ? k + ";" : k + ": " + v)) return fallo(std::string(SIN_CLIENTE));
  }
  // Only what the caller names: curl's own defaults are taken out.
  bool ok = cabeceras.agregar("Expect:");
  // A name with nothing after the colon tells curl to leave its own header out. It is added only
  // when the caller gave none, so that the caller's stays the only entry of that name. Removing
  // Expect above also spares the wait for a 100 answer before a larger body.
  if (!con_accept) ok = ok && cabeceras.agregar("Accept:");
  if (!con_tipo) ok = ok && cabeceras.agregar("Content-Type:");
  if (!ok) return fallo(std::string(SIN_CLIENTE));

  std::array<char, CURL_ERROR_SIZE> detalle{};
  // curl reads 0 as no time limit, so zero or a negative limit becomes 1 ms.
  const long limite = static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, o.limite.count()));
  // Redirects are not followed, so a 3xx reaches the caller as the answer. The empty proxy makes
  // curl ignore proxy settings in the environment, and NOSIGNAL keeps it from using signals, which
  // suits a program with threads. The chain stops at the first option that fails, and then nothing
  // is sent.
  bool preparado = curl_easy_setopt(c, CURLOPT_CURLU, url->h.get()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limite) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle.data()) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.l) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, al_recibir_cabecera) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_HEADERDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_recibir_cuerpo) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, antes_de_enviar) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_PREREQDATA, &t) == CURLE_OK &&
                   curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, abrir_socket) == CURLE_OK;
  if (preparado && !o.ca.empty()) {
    // Only this file: the system's folder of certificates is not consulted besides it.
    preparado = curl_easy_setopt(c, CURLOPT_CAINFO, o.ca.c_str()) == CURLE_OK &&
                curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK;
  }
  // POST, PUT and PATCH count as having a body even when it is empty, so they announce a length of
  // 0.
  const bool con_cuerpo = !p.cuerpo.empty() || p.metodo == "POST" || p.metodo == "PUT" || p.metodo == "PATCH";
  if (preparado && con_cuerpo) {
    // The explicit size lets the body contain NUL bytes. curl keeps only the pointer, so
    // `p.cuerpo` must stay unchanged until the transfer ends.
    preparado =
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cuerpo.size())) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.cuerpo.data()) == CURLE_OK;
  }
  // Without this curl would wait for the body that a HEAD answer's Content-Length announces but
  // never sends.
  if (preparado && p.metodo == "HEAD") preparado = curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
  // POSTFIELDS sets up a POST, so a PUT is sent the same way with only its verb replaced. A DELETE
  // gets its verb here too.
  if (preparado && p.metodo != "GET" && p.metodo != "HEAD" && !(p.metodo == "POST" && con_cuerpo))
    preparado = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, p.metodo.c_str()) == CURLE_OK;
  if (!preparado) return fallo(std::string(SIN_CLIENTE));

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) {
    if (!t.cabeza_lista) return fallo(std::string(CORTADA));
    return {};
  }
  // The callbacks' early stops all come back as this one code. It is a success only when the head
  // was complete, no failure flag is set and the mode wanted no body.
  if (rc == CURLE_WRITE_ERROR && t.cabeza_lista && !t.excedido && !t.detenido && !t.fallo_disco &&
      (t.modo == Modo::estado || (t.modo == Modo::archivo && !exitoso(t.estado))))
    return {};  // ended at the head on purpose
  // The flags are looked at before `rc`, which would say only that a write failed. A stop asked
  // for by the progress function has no text of its own and ends as CORTADA.
  if (t.excedido) return fallo(texto_tope(t.tope));
  if (t.fallo_disco) return fallo(Error(std::string(CORTADA), Error("no se pudo escribir el archivo descargado")));
  switch (rc) {
    case CURLE_URL_MALFORMAT: return fallo(std::string(DIRECCION_INVALIDA));
    case CURLE_COULDNT_RESOLVE_HOST: return fallo(texto_sin_servidor(url->host));
    case CURLE_COULDNT_CONNECT: return fallo(texto_sin_conexion(url->host, url->puerto));
    case CURLE_OPERATION_TIMEDOUT: return fallo(texto_tiempo(o.limite));
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT: return fallo(std::string(SIN_CLIENTE));
    default: break;
  }
  // The error buffer is often more precise than the code's general text, but it can be empty.
  if (es_tls(rc)) return fallo(texto_tls(url->host, detalle[0] ? detalle.data() : curl_easy_strerror(rc)));
  return fallo(std::string(CORTADA));
}

}  // namespace

// Owns the curl handle and, with it, the connection curl keeps open between calls.
struct Conexion::Asa {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h{nullptr, curl_easy_cleanup};
};

Conexion::Conexion() = default;
Conexion::~Conexion() = default;
Conexion::Conexion(Conexion&&) noexcept = default;
Conexion& Conexion::operator=(Conexion&&) noexcept = default;

// Makes the handle at first use. It is stored only once curl has given one, so after a failure the
// next call tries again. Null means that no handle could be made.
Conexion::Asa* Conexion::asa() {
  if (!asa_) {
    iniciar_curl();
    auto a = std::make_unique<Asa>();
    a->h.reset(curl_easy_init());
    if (!a->h) return nullptr;
    asa_ = std::move(a);
  }
  return asa_.get();
}

// With repeated headers the first one wins. Null when there is none.
const std::string* Contestacion::cabecera(std::string_view nombre) const {
  for (auto& [k, v] : cabeceras)
    if (iguales_sin_caso(k, nombre)) return &v;
  return nullptr;
}

namespace {
// Shared by both forms of `pedir`; a null `guardada` means a connection for this call only.
Resultado<Contestacion> completa(const Pedido& p, const Opciones& o, CURL* guardada) {
  Transferencia t;
  t.modo = Modo::completa;
  t.tope = o.tope_cuerpo;
  if (auto r = transferir(p, o, t, guardada); !r) return fallo(std::move(r.error()));
  return Contestacion{t.estado, std::move(t.cabeceras), std::move(t.cuerpo)};
}
}  // namespace

Resultado<Contestacion> pedir(const Pedido& p, const Opciones& o) { return completa(p, o, nullptr); }

// Repeated calls to the same server can skip connecting again. A curl handle serves one thread at
// a time, so the same `conexion` must not be used by two calls at once.
Resultado<Contestacion> pedir(const Pedido& p, const Opciones& o, Conexion& conexion) {
  Conexion::Asa* asa = conexion.asa();
  if (!asa) return fallo(std::string(SIN_CLIENTE));
  return completa(p, o, asa->h.get());
}

// Lends a free connection to the call and takes it back afterwards. The lock covers only the list,
// never the transfer, so slow servers do not hold up other callers.
Resultado<Contestacion> Conexiones::pedir(const Pedido& p, const Opciones& o) {
  Conexion c;
  {
    std::lock_guard l(m_);
    if (!libres_.empty()) {
      // The last one returned goes out first, as it is the likeliest to be still open. With none
      // free, `c` stays empty and gets its handle during the request.
      c = std::move(libres_.back());
      libres_.pop_back();
    }
  }
  // Qualified, because the plain name would find this member function instead.
  auto r = saliente::pedir(p, o, c);
  std::lock_guard l(m_);
  // It goes back after a failed request too, since curl opens a new connection when the old one is
  // gone. Past `tope_` it is closed as `c` is destroyed, which happens after the lock is released
  // because `c` was declared first.
  if (libres_.size() < tope_) libres_.push_back(std::move(c));
  return r;
}

// The transfer ends with the head, so a large body costs nothing. A 404 or 500 is a result here,
// not an error.
Resultado<unsigned> pedir_estado(const Pedido& p, const Opciones& o) {
  Transferencia t;
  t.modo = Modo::estado;
  if (auto r = transferir(p, o, t); !r) return fallo(std::move(r.error()));
  return t.estado;
}

// Saves a 2xx body to `destino`. Any other status is also returned as a success, with its headers
// but no file and no body, so the caller must look at the status. A transfer that fails part-way
// leaves in `destino` what had been written.
Resultado<Contestacion> descargar(const Pedido& p, const Opciones& o, const std::filesystem::path& destino,
                                  const Progreso& progreso) {
  Transferencia t;
  t.modo = Modo::archivo;
  t.progreso = &progreso;
  t.destino = &destino;
  auto r = transferir(p, o, t);
  if (!r) return fallo(std::move(r.error()));
  // An empty 2xx body is an empty file.
  if (!t.archivo && exitoso(t.estado)) t.archivo.reset(std::fopen(destino.c_str(), "wbe"));
  // Flushed here because the last bytes may still be in the buffer: a full disk would otherwise
  // show only when the file is closed, where nobody looks at the result.
  if (exitoso(t.estado) && (!t.archivo || std::fflush(t.archivo.get()) != 0))
    return fallo(Error(std::string(CORTADA), Error("no se pudo escribir el archivo descargado")));
  return Contestacion{t.estado, std::move(t.cabeceras), {}};
}

// A code outside the table, such as 418, gets the default text, so the result is never empty.
std::string_view frase_estado(unsigned e) {
  switch (e) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

// For example "404 Not Found".
std::string estado_con_frase(unsigned estado) { return fmt::format("{} {}", estado, frase_estado(estado)); }

// The status is not looked at, so an error answer with a JSON body is read as well. The reader's
// own reason is replaced by one fixed text.
Resultado<Json> cuerpo_json(const Contestacion& c) {
  auto j = leer_json(c.cuerpo);
  if (!j) return fallo(std::string(NO_JSON));
  return std::move(*j);
}

// Refuses control characters, above all CR and LF, which would end the header and begin another.
// Tabs, bytes above 0x7f (UTF-8 text) and an empty value pass.
bool valor_cabecera_valido(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

std::string texto_sin_servidor(std::string_view host) { return fmt::format("No se encontró el servidor {}", host); }
std::string texto_sin_conexion(std::string_view host, unsigned puerto) {
  return fmt::format("No se pudo conectar con {}:{}", host, puerto);
}
std::string texto_tls(std::string_view host, std::string_view detalle) {
  return fmt::format("Falló la conexión segura con {}: {}", host, detalle);
}
std::string texto_tiempo(std::chrono::milliseconds limite) {
  // Whole seconds are written without decimals: 15000 ms gives "15 s", while 1500 ms takes the
  // line below and gives "1.5 s".
  if (limite.count() % 1000 == 0) return fmt::format("Se agotó el tiempo de espera ({} s)", limite.count() / 1000);
  return fmt::format("Se agotó el tiempo de espera ({} s)", static_cast<double>(limite.count()) / 1000.0);
}
std::string texto_tope(std::size_t tope) { return fmt::format("La respuesta pasa de {} bytes", tope); }

// Splits an address by the rules the transfers apply, so one refused here would be refused there
// with the same text. Nothing is resolved or connected.
Resultado<Direccion> analizar_direccion(std::string_view url) {
  iniciar_curl();
  auto u = analizar(std::string(url));
  if (!u) return fallo(std::move(u.error()));
  Direccion d;
  d.esquema = parte(u->h.get(), CURLUPART_SCHEME);
  d.host = u->host;
  d.puerto = u->puerto;
  d.local = host_local(d.host);
  return d;
}

// https passes for any host. Plain http passes only when the caller allows it and the host is this
// computer by its text. An address that cannot be parsed is false.
bool direccion_segura(std::string_view url, bool local_permitido) {
  auto d = analizar_direccion(url);
  if (!d) return false;
  return d->esquema == "https" || (local_permitido && d->esquema == "http" && d->local);
}

// Removes every slash at the end, so a path that begins with "/" can be appended without doubling
// it: "api//" becomes "api", and "/" becomes empty.
std::string sin_barras_finales(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace velantro::saliente
