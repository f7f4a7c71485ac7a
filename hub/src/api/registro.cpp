/*
 * Streams the register to a device with its secrets hidden. The snapshot is opened first and gives
 * both the version for the ETag and the text, so the two belong together. A matching If-None-Match
 * is answered before any text is prepared; otherwise the text is read piece by piece as the body
 * is sent.
 */
#include "api/registro.hpp"

#include <utility>

#include "http/validadores.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::size_t TAM_PIEZA = 64 * 1024;

class FlujoRegistro final : public FlujoCuerpo {
 public:
  explicit FlujoRegistro(std::shared_ptr<TextoRegistro> texto) : texto_(std::move(texto)) {}
  // The limit counts what the buffer already holds: with 10 KiB in it, the text may fill it up to
  // 74 KiB.
  Resultado<bool> leer(std::string& trozo) override { return texto_->leer(trozo, trozo.size() + TAM_PIEZA); }

 private:
  std::shared_ptr<TextoRegistro> texto_;
};

void ocultar(std::string_view tabla, Json& doc) {
  if (tabla == "ajustes" || tabla == "empleados") doc = ocultar_secretos(tabla, doc);
}

}  // namespace

std::shared_ptr<FlujoCuerpo> flujo_de_registro(std::shared_ptr<TextoRegistro> texto) {
  return std::make_shared<FlujoRegistro>(std::move(texto));
}

Respuesta api_registro(const Hub& hub, Peticion& p) {
  auto inst = Instantanea::abrir(hub->carpeta_datos);
  if (!inst) return respuesta_error(ClaseError::almacen, inst.error());
  const std::string etag = "\"" + (*inst)->version() + "\"";
  if (const std::string* inm = p.cabecera("if-none-match"); inm && coincide_etag(*inm, etag)) {
    Respuesta r;
    r.poner_cabecera("content-type", "application/json");
    validar(p, r, etag);
    return r;
  }
  auto texto = std::make_shared<TextoRegistro>(std::move(*inst), OpcionesTextoRegistro{.ajustar = ocultar});
  Respuesta r = respuesta_flujo(flujo_de_registro(std::move(texto)), "application/json");
  if (r.estado == 200) r.poner_cabecera("etag", etag);
  return r;
}

}  // namespace velantro
