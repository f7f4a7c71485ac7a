/*
 * Decides whether a response may be gzipped and compresses it, either whole or piece by piece. The
 * layer lets the inner handler answer first, then looks at the path, the kind of body and the
 * request's Accept-Encoding. Whole bodies go through a deflater in one closing call; streams are
 * wrapped so that each read pulls one piece from the inner stream and feeds it to a deflater kept
 * between reads.
 */
#include "http/compresion.hpp"

#include <zlib.h>

#include <utility>

namespace velantro {
namespace {

constexpr int NIVEL = 6;
constexpr int VENTANA_GZIP = 15 + 16;  // 32 KiB window, gzip wrapper
constexpr int MEMORIA = 8;
constexpr std::size_t TAM_SALIDA = 64 * 1024;

std::string_view recorte_gzip(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Compares without regard to case for ASCII letters only, so the result does not depend on the
// locale.
bool mismo_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto m = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (m(a[i]) != m(b[i])) return false;
  }
  return true;
}

// The quality of one list element ("gzip;q=0.5"): 1 without one, 0 for an unreadable one.
double calidad_gzip(std::string_view parametros) {
  // The first "q=" parameter decides and others are skipped. Only zero against non-zero matters to
  // the caller, so the digits are not converted: "q=0.05" gives 0.5, "q=0.000" gives 0 and "q=1"
  // gives 1.
  while (!parametros.empty()) {
    auto fin = parametros.find(';');
    auto p = recorte_gzip(parametros.substr(0, fin));
    parametros = fin == std::string_view::npos ? std::string_view{} : parametros.substr(fin + 1);
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    auto valor = recorte_gzip(p.substr(2));
    if (valor.empty() || (valor[0] != '0' && valor[0] != '1')) return 0;
    if (valor[0] == '1') return 1;
    for (char c : valor.substr(1))
      if (c >= '1' && c <= '9') return 0.5;  // some quality above 0
    return 0;
  }
  return 1;
}

// Owns one zlib stream. It cannot be copied because zlib's internal state belongs to this one
// z_stream, and a copy would release it twice.
class Deflactor {
 public:
  Deflactor() { listo_ = deflateInit2(&z_, NIVEL, Z_DEFLATED, VENTANA_GZIP, MEMORIA, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~Deflactor() {
    if (listo_) deflateEnd(&z_);
  }
  Deflactor(const Deflactor&) = delete;
  Deflactor& operator=(const Deflactor&) = delete;

  // Compresses `entrada` onto `salida`; with `fin` the member is closed. False on a zlib failure.
  bool comprimir(std::string_view entrada, bool fin, std::string& salida) {
    if (!listo_) return false;
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
    z_.avail_in = static_cast<uInt>(entrada.size());
    for (;;) {
      // Each round adds room for 64 KiB at the end of salida, then trims it to what deflate wrote,
      // so bytes already there are kept.
      const std::size_t antes = salida.size();
      salida.resize(antes + TAM_SALIDA);
      z_.next_out = reinterpret_cast<Bytef*>(salida.data() + antes);
      z_.avail_out = static_cast<uInt>(TAM_SALIDA);
      const int rc = deflate(&z_, fin ? Z_FINISH : Z_NO_FLUSH);
      salida.resize(antes + (TAM_SALIDA - z_.avail_out));
      if (rc == Z_STREAM_ERROR) return false;
      // When closing, only Z_STREAM_END means the trailer is out. Otherwise a full output buffer
      // may leave bytes pending inside zlib, so the loop goes on until the input is used up and
      // room is left over. Z_BUF_ERROR only means no progress was possible, so it is not a
      // failure.
      if (fin ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return true;
    }
  }

 private:
  z_stream z_{};
  bool listo_ = false;
};

class FlujoGzip final : public FlujoCuerpo {
 public:
  FlujoGzip(std::string inicio, std::shared_ptr<FlujoCuerpo> interior)
      : inicio_(std::move(inicio)), interior_(std::move(interior)) {}

  // The starting bytes, if there are any, go out in the first read without touching the inner
  // stream. The read that ends the inner stream also writes the gzip trailer, so trozo can carry
  // bytes when the result is false. A read may also return true and add nothing, since zlib holds
  // input back until it has enough.
  Resultado<bool> leer(std::string& trozo) override {
    if (terminado_) return false;
    std::string entrada = std::move(inicio_);
    inicio_.clear();
    bool fin = false;
    if (entrada.empty()) {
      auto r = interior_->leer(entrada);
      if (!r) return fallo(std::move(r.error()));
      fin = !*r;
    }
    if (!z_.comprimir(entrada, fin, trozo)) return fallo("no se pudo comprimir la respuesta");
    terminado_ = fin;
    return !fin;
  }

 private:
  std::string inicio_;
  std::shared_ptr<FlujoCuerpo> interior_;
  Deflactor z_;
  bool terminado_ = false;
};

bool es_json(const Respuesta& r) {
  const std::string* tipo = r.cabecera("content-type");
  return tipo && tipo->starts_with("application/json");
}

}  // namespace

bool acepta_gzip(std::string_view valor) {
  bool gzip_nombrado = false, gzip = false, comodin = false;
  while (!valor.empty()) {
    auto fin = valor.find(',');
    auto elemento = recorte_gzip(valor.substr(0, fin));
    valor = fin == std::string_view::npos ? std::string_view{} : valor.substr(fin + 1);
    auto pc = elemento.find(';');
    auto nombre = recorte_gzip(elemento.substr(0, pc));
    const double q = pc == std::string_view::npos ? 1 : calidad_gzip(elemento.substr(pc + 1));
    if (mismo_token(nombre, "gzip") || mismo_token(nombre, "x-gzip")) {
      gzip_nombrado = true;
      gzip = gzip || q > 0;
    } else if (nombre == "*") {
      comodin = q > 0;
    }
  }
  // A named gzip overrides the wildcard: "gzip;q=0, *" refuses, while "br, *" accepts.
  return gzip || (!gzip_nombrado && comodin);
}

Resultado<std::string> comprimir_gzip(std::string_view texto) {
  Deflactor z;
  std::string salida;
  salida.reserve(texto.size() / 4 + 64);
  if (!z.comprimir(texto, true, salida)) return fallo("no se pudo comprimir la respuesta");
  return salida;
}

std::shared_ptr<FlujoCuerpo> flujo_gzip(std::string inicio, std::shared_ptr<FlujoCuerpo> interior) {
  return std::make_shared<FlujoGzip>(std::move(inicio), std::move(interior));
}

Capa comprimir_json() {
  return [](Peticion& p, const Siguiente& siguiente) {
    Respuesta r = siguiente(p);
    if (!p.ruta.starts_with("/api/") || r.diferida || r.websocket || r.archivo) return r;
    // A 304 has no body to judge by size, so the header is added without knowing whether the full
    // answer would have been compressed.
    if (r.estado == 304) {
      if (!r.tiene_cabecera("vary")) r.poner_cabecera("vary", "Accept-Encoding");
      return r;
    }
    const std::string* ae = p.cabecera("accept-encoding");
    const bool gzip = ae && acepta_gzip(*ae);
    if (r.flujo) {
      // Only a body longer than its first piece streams (respuesta_flujo).
      r.poner_cabecera("vary", "Accept-Encoding");
      if (gzip) {
        r.flujo = flujo_gzip({}, std::move(r.flujo));
        r.poner_cabecera("content-encoding", "gzip");
      }
      return r;
    }
    if (!es_json(r) || r.cuerpo.size() <= UMBRAL_COMPRESION) return r;
    // Set even when the body goes out plain, so that a cache does not hand one form to a client
    // that asked for the other.
    r.poner_cabecera("vary", "Accept-Encoding");
    if (!gzip) return r;
    // If compression fails, the body is still untouched and goes out plain, without
    // content-encoding.
    if (auto z = comprimir_gzip(r.cuerpo)) {
      r.cuerpo = std::move(*z);
      r.poner_cabecera("content-encoding", "gzip");
    }
    return r;
  };
}

}  // namespace velantro
