/*
 * Checks one typed code against employees or settings, depending on the stated purpose. An attempt
 * is taken from the limiter before any comparison and marked as a success only once the code
 * matches. The answer is then built: a permit for an authorization, the employee without secrets
 * for an employee code, or a bare ok. Last, a code still stored in the old form is rewritten,
 * since this is a moment when the clear code is at hand.
 */
#include "api/verificar.hpp"

#include <vector>

#include "acceso/limitador.hpp"
#include "acceso/reescritura.hpp"
#include "acceso/sesiones.hpp"
#include "acceso/texto.hpp"
#include "comun/cripto.hpp"
#include "estado/compartido.hpp"
#include "http/cuerpo_json.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view MENSAJE_PARA = "¿qué se verifica?";
constexpr std::string_view MENSAJE_INCORRECTO = "Código incorrecto";

enum class Para { admin, empleado, checador, panel_ventas, autorizacion };

// The match is exact, including case; an unknown purpose is refused before an attempt is taken.
std::optional<Para> para_de(std::string_view t) {
  if (t == "admin") return Para::admin;
  if (t == "empleado") return Para::empleado;
  if (t == "checador") return Para::checador;
  if (t == "panelVentas") return Para::panel_ventas;
  if (t == "autorizacion") return Para::autorizacion;
  return std::nullopt;
}

struct Verificar {
  std::string codigo;
  std::string para;
};

Resultado<Verificar> verificar_de_json(const Json& j) {
  auto c = Campos::de(j, "Verificar");
  if (!c) return fallo(std::move(c.error()));
  auto codigo = c->texto("codigo");
  if (!codigo) return fallo(std::move(codigo.error()));
  auto para = c->texto("para");
  if (!para) return fallo(std::move(para.error()));
  return Verificar{std::move(*codigo), std::move(*para)};
}

// A settings code: its path and the value stored there.
struct CodigoAjustes {
  std::vector<std::string> ruta;
  std::string guardado;
};

// The path is copied into owned strings because it outlives the call: a later rewrite needs to
// know where the code was stored.
CodigoAjustes codigo_ajustes(const Json& ajustes, std::initializer_list<std::string_view> ruta) {
  return {std::vector<std::string>(ruta.begin(), ruta.end()), texto_en(ajustes, ruta)};
}

}  // namespace

std::string nuevo_permiso(EstadoHub& hub) {
  std::string token = token_aleatorio();
  const auto ahora = hub.ahora();
  hub.permisos.con([&](auto& t) {
    // Purged under the same lock as the insertion. A permit whose expiry equals the present moment
    // is already expired.
    std::erase_if(t, [&](const auto& e) { return e.second <= ahora; });
    // The table is keyed by the token's hash, so the clear token exists just in the answer to the
    // caller.
    t[sha256_hex(token)] = ahora + DURACION_PERMISO_MS;
  });
  return token;
}

Respuesta api_verificar(const Hub& hub, Peticion& p) {
  auto cuerpo = leer_cuerpo<Verificar>(p, verificar_de_json);
  if (!cuerpo) return std::move(cuerpo.error());
  auto para = para_de(cuerpo->para);
  if (!para) return respuesta_error(ClaseError::general, std::string(MENSAJE_PARA));
  EstadoHub& h = *hub;
  const std::string ip = p.acceso ? p.acceso->ip : p.ip_par;
  // Per address, and per approved device or else per IPv6 network (IntentoCodigo).
  auto tomado = IntentoCodigo::tomar(h, cuentas_de(CUBETA_CODIGO, CUBETA_CODIGO_RED, ip,
                                                   p.acceso && p.acceso->aprobado ? p.acceso->aparato : std::nullopt));
  // A blocked caller leaves here, before its code is compared with anything.
  if (auto* m = std::get_if<std::int64_t>(&tomado)) return respuesta_bloqueo(CUBETA_CODIGO, *m);
  IntentoCodigo intento = std::move(std::get<IntentoCodigo>(tomado));

  const std::string codigo(recortar(cuerpo->codigo));
  // The employee last recorded for this device, if there is one, is passed on to the employee
  // search.
  std::optional<std::string> ultimo;
  if (p.acceso && p.acceso->aparato) {
    ultimo = h.ultimo_empleado.con([&](const auto& t) -> std::optional<std::string> {
      auto it = t.find(*p.acceso->aparato);
      return it == t.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
  }

  std::optional<Json> empleado;         // the employee the code opened, when that is the success
  std::optional<CodigoAjustes> ajuste;  // the settings code that matched, when that is the success
  Json respuesta{{"ok", true}};
  bool bien = false;
  switch (*para) {
    case Para::admin:
    case Para::empleado:
      empleado = buscar_empleado_por_codigo(h, codigo, ultimo);
      // A valid code of someone who is not an administrator ends as a wrong code, with the same
      // message, so the answer does not reveal that the code exists.
      if (empleado && *para == Para::admin && !es_admin(*empleado)) empleado.reset();
      bien = empleado.has_value();
      break;
    case Para::checador:
    case Para::panel_ventas: {
      auto c = *para == Para::checador ? codigo_ajustes(leer_ajustes(h), {"checador", "codigo"})
                                       : codigo_ajustes(leer_ajustes(h), {"codigoPanelVentas"});
      if (verificar_codigo(c.guardado, codigo)) {
        ajuste = std::move(c);
        bien = true;
      }
      break;
    }
    case Para::autorizacion: {
      auto c = codigo_ajustes(leer_ajustes(h), {"seguridad", "codigoAutorizacion"});
      // The settings code is tried first; the employee search runs just when it fails, and accepts
      // an owner alone.
      if (verificar_codigo(c.guardado, codigo)) {
        ajuste = std::move(c);
        bien = true;
      } else if (auto e = buscar_empleado_por_codigo(h, codigo, ultimo); e && es_dueno(*e)) {
        empleado = std::move(e);
        bien = true;
      }
      break;
    }
  }
  if (!bien) return respuesta_error(ClaseError::sin_credencial, std::string(MENSAJE_INCORRECTO));
  // Must come after the check above: a wrong code returns without reaching it, so its attempt is
  // not marked as a success.
  intento.exito();

  // An owner's code yields the permit and no employee data, although `empleado` is set.
  if (*para == Para::autorizacion)
    respuesta["permiso"] = nuevo_permiso(h);
  else if (empleado)
    respuesta["empleado"] = ocultar_secretos("empleados", *empleado);
  Respuesta r = respuesta_json(200, respuesta);

  // The rewrite receives the old stored value along with the clear code. The answer is already
  // built, so it does not depend on the rewrite.
  if (empleado) {
    if (const std::string g = texto_en(*empleado, {"codigo"}); es_forma_antigua(g))
      reescribir_codigo_empleado(hub, texto_en(*empleado, {"id"}), g, codigo);
  } else if (ajuste && es_forma_antigua(ajuste->guardado)) {
    reescribir_codigo_ajustes(hub, std::move(ajuste->ruta), ajuste->guardado, codigo);
  }
  return r;
}

}  // namespace velantro
