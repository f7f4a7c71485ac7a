#include "reglas/secretos.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <set>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/texto.hpp"
#include "comun/verificador.hpp"

namespace velantro {
namespace {

constexpr std::string_view MASCARA = "******";

constexpr std::string_view CODIGO_INVALIDO = "El código debe ser de 4 a 6 dígitos";
constexpr std::string_view CODIGO_EN_USO = "Ese código ya lo usa alguien más";

constexpr std::string_view SQL_CODIGOS_EMPLEADOS = "select id, json_extract(datos, '$.codigo') from empleados";

// The three settings codes, in this order.
constexpr std::string_view RUTA_AUTORIZACION[] = {"seguridad", "codigoAutorizacion"};
constexpr std::string_view RUTA_PANEL_VENTAS[] = {"codigoPanelVentas"};
constexpr std::string_view RUTA_CHECADOR[] = {"checador", "codigo"};
constexpr std::array<bd::Ruta, 3> RUTAS_CODIGOS_AJUSTES{bd::Ruta(RUTA_AUTORIZACION), bd::Ruta(RUTA_PANEL_VENTAS),
                                                        bd::Ruta(RUTA_CHECADOR)};
constexpr std::string_view RUTA_TOKEN_FACTURACION[] = {"facturacion", "servicio", "token"};
constexpr std::string_view RUTA_URL_FACTURACION[] = {"facturacion", "servicio", "url"};
constexpr std::string_view RUTA_CLAVE_SUPER[] = {"claveSuperAdmin"};
constexpr std::string_view RUTA_RECUPERACION[] = {"codigoRecuperacion"};

const Json& nulo() {
  static const Json n;
  return n;
}

bool es_texto_secreto(const Json& v) {
  return v.is_string() && v.get_ref<const std::string&>().starts_with(PREFIJO_SECRETO);
}

// A stored secret text sent back unchanged. Constant-time: the comparison must not tell a
// sender how much of the stored hash it guessed.
bool es_el_guardado(const Json& v, const Json& guardado) {
  return v.is_string() && guardado.is_string() &&
         iguales_tiempo_constante(v.get_ref<const std::string&>(), guardado.get_ref<const std::string&>());
}

std::string texto_de_numero(const Json& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  return texto_de_double(v.get<double>());
}

bool de_4_a_6_digitos(std::string_view t) {
  return t.size() >= 4 && t.size() <= 6 &&
         std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// (id, stored code) of every employee whose code is a text.
Resultado<std::vector<std::pair<std::string, std::string>>> codigos_guardados(bd::Conexion& c) {
  auto s = c.preparar(SQL_CODIGOS_EMPLEADOS);
  if (!s) return fallo(std::move(s.error()));
  std::vector<std::pair<std::string, std::string>> codigos;
  for (;;) {
    auto fila = s->paso();
    if (!fila) return fallo(std::move(fila.error()));
    if (!*fila) break;
    auto id = s->columna_texto(0);
    auto codigo = s->columna_texto(1);
    if (id && codigo) codigos.emplace_back(std::move(*id), std::move(*codigo));
  }
  return codigos;
}

std::string secreto_nuevo(SecretosPrevios* previos, std::string_view codigo) {
  return previos ? previos->secreto_de(codigo) : hash_secreto(codigo);
}

Json* miembro_objeto(Json& v, std::string_view nombre) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(nombre);
  return it == v.end() ? nullptr : &*it;
}

Hecho proteger_ajustes(Json& nuevo, const std::optional<Json>& guardado, bool sistema, SecretosPrevios* previos) {
  auto en_guardado = [&](bd::Ruta ruta) -> const Json& {
    return guardado ? bd::valor_en_ruta(*guardado, ruta) : nulo();
  };
  for (bd::Ruta ruta : RUTAS_CODIGOS_AJUSTES) {
    const Json v = bd::valor_en_ruta(nuevo, ruta);
    const Json& g = en_guardado(ruta);
    if (!vacio_u_oculto(v)) {
      if (v.is_string()) {
        // A secret text is taken as it comes only from the hub itself or when it is the stored
        // one; anything else is a new code.
        if (es_texto_secreto(v) && (sistema || es_el_guardado(v, g))) continue;
        // The hub's own writes send stored values back as they are: an old bare digest hashed
        // again would no longer take its owner's code. A clear code is hashed all the same.
        if (sistema && es_el_guardado(v, g) && es_sha256_desnudo(v.get_ref<const std::string&>())) continue;
        bd::poner_en_ruta(nuevo, ruta, secreto_nuevo(previos, v.get_ref<const std::string&>()));
      } else if (v.is_number()) {
        // A code typed as a number is still a code: never stored in the clear.
        bd::poner_en_ruta(nuevo, ruta, hash_secreto(texto_de_numero(v)));
      }
      continue;
    }
    if (!g.is_null()) {
      bd::poner_en_ruta(nuevo, ruta, g);
    } else if (v.is_string()) {
      bd::poner_en_ruta(nuevo, ruta, "");
    }
  }

  const bd::Ruta token(RUTA_TOKEN_FACTURACION);
  if (!bd::valor_en_ruta(nuevo, {"facturacion"}).is_null() && vacio_u_oculto(bd::valor_en_ruta(nuevo, token))) {
    // The stamping token follows its address: a device that points the service elsewhere must
    // send the token again, or any Administración session could have it sent to its own host.
    // The hub's own writes too: a pulled or restored settings document that points the service
    // elsewhere must not inherit the token either.
    const bd::Ruta url(RUTA_URL_FACTURACION);
    const bool url_cambia = !json_iguales(bd::valor_en_ruta(nuevo, url), en_guardado(url));
    const Json& g = en_guardado(token);
    if (url_cambia) {
      if (bd::valor_en_ruta(nuevo, {"facturacion", "servicio"}).is_object()) bd::poner_en_ruta(nuevo, token, "");
    } else if (!g.is_null()) {
      bd::poner_en_ruta(nuevo, token, g);
    }
  }
  if (Json* f = miembro_objeto(nuevo, "facturacion")) {
    if (Json* s = miembro_objeto(*f, "servicio"); s && s->is_object()) s->erase("tieneToken");
  }

  // The mask a download shows stands for no code: the stored one stays, or there is none.
  if (const Json& r = miembro(nuevo, "codigoRecuperacion"); r.is_string() && r.get_ref<const std::string&>() == MASCARA)
    nuevo["codigoRecuperacion"] = en_guardado(bd::Ruta(RUTA_RECUPERACION));

  // Only the hub's own writes set the vendor digest or the temporary owner code; a device can
  // clear the latter by writing null. What the cloud holds of them is emptied or masked
  // (ajustes_para_nube, ocultar_secretos): pulled back that way they keep the stored ones.
  if (sistema) {
    for (bd::Ruta ruta : {bd::Ruta(RUTA_CLAVE_SUPER), bd::Ruta(RUTA_RECUPERACION)}) {
      const Json& v = bd::valor_en_ruta(nuevo, ruta);
      const Json& g = en_guardado(ruta);
      if (v.is_string() && vacio_u_oculto(v) && !g.is_null()) bd::poner_en_ruta(nuevo, ruta, g);
    }
  } else {
    nuevo["claveSuperAdmin"] = en_guardado(bd::Ruta(RUTA_CLAVE_SUPER));
    if (!miembro(nuevo, "codigoRecuperacion").is_null())
      nuevo["codigoRecuperacion"] = en_guardado(bd::Ruta(RUTA_RECUPERACION));
  }
  return {};
}

Hecho proteger_empleado(bd::Conexion& c, Json& nuevo, const std::optional<Json>& guardado, bool sistema,
                        SecretosPrevios* previos, PoolVerificacion* pool) {
  const Json codigo = miembro(nuevo, "codigo");
  const Json& g = guardado ? miembro(*guardado, "codigo") : nulo();
  if (vacio_u_oculto(codigo)) {
    nuevo["codigo"] = guardado ? g : Json("");
  } else if (sistema && codigo.is_string() && es_sha256_desnudo(codigo.get_ref<const std::string&>())) {
    // The older digest form, as a restore brings it back: it still opens (verificar_codigo), and
    // hashing it again would lock its owner out.
  } else if (!(es_texto_secreto(codigo) && (sistema || es_el_guardado(codigo, g)))) {
    if (!codigo.is_string() || !de_4_a_6_digitos(codigo.get_ref<const std::string&>()))
      return fallo(std::string(CODIGO_INVALIDO));
    const auto& t = codigo.get_ref<const std::string&>();
    auto en_uso = codigo_en_uso(c, texto_de(nuevo, "id"), t, previos, pool);
    if (!en_uso) return fallo(std::move(en_uso.error()));
    if (*en_uso) return fallo(std::string(CODIGO_EN_USO));
    nuevo["codigo"] = secreto_nuevo(previos, t);
  }
  nuevo.erase("tieneCodigo");
  return {};
}

}  // namespace

bool vacio_u_oculto(const Json& v) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  const auto& t = v.get_ref<const std::string&>();
  return t.empty() || t == MASCARA;
}

Json ajustes_para_nube(const Json& ajustes) {
  Json d = ajustes;
  if (!d.is_object()) return d;
  if (d.contains("claveSuperAdmin")) d["claveSuperAdmin"] = "";
  if (bd::valor_en_ruta(d, {"facturacion", "servicio"}).is_object())
    bd::poner_en_ruta(d, bd::Ruta(RUTA_TOKEN_FACTURACION), "");
  return d;
}

Json ocultar_secretos(std::string_view tabla, const Json& documento) {
  Json d = documento;
  if (!d.is_object()) return d;
  if (tabla == "ajustes") {
    for (bd::Ruta ruta : RUTAS_CODIGOS_AJUSTES)
      if (!bd::valor_en_ruta(d, ruta).is_null()) bd::poner_en_ruta(d, ruta, "");
    d["claveSuperAdmin"] = "";
    if (const Json& r = miembro(d, "codigoRecuperacion"); r.is_string() && !r.get_ref<const std::string&>().empty())
      d["codigoRecuperacion"] = MASCARA;
    if (!bd::valor_en_ruta(d, {"facturacion", "servicio"}).is_null()) {
      const bd::Ruta token(RUTA_TOKEN_FACTURACION);
      const Json& t = bd::valor_en_ruta(d, token);
      const bool tiene = t.is_string() && !t.get_ref<const std::string&>().empty();
      bd::poner_en_ruta(d, token, "");
      bd::poner_en_ruta(d, {"facturacion", "servicio", "tieneToken"}, tiene);
    }
  } else if (tabla == "empleados") {
    const Json& c = miembro(d, "codigo");
    const bool tiene = c.is_string() && !c.get_ref<const std::string&>().empty();
    d.erase("codigo");
    d["tieneCodigo"] = tiene;
  }
  return d;
}

Hecho proteger_secretos(bd::Conexion& c, std::string_view tabla, Json& nuevo, const std::optional<Json>& guardado,
                        bool sistema, SecretosPrevios* previos, PoolVerificacion* pool) {
  // Only documents have secret members; any other value is written as it is.
  if (!nuevo.is_object()) return {};
  if (tabla == "ajustes") return proteger_ajustes(nuevo, guardado, sistema, previos);
  if (tabla == "empleados") return proteger_empleado(c, nuevo, guardado, sistema, previos, pool);
  return {};
}

Resultado<bool> codigo_en_uso(bd::Conexion& c, std::string_view id, std::string_view codigo, SecretosPrevios* previos,
                              PoolVerificacion* pool) {
  auto codigos = codigos_guardados(c);
  if (!codigos) return fallo(std::move(codigos.error()));
  std::vector<std::string> por_derivar;
  for (auto& [otro, guardado] : *codigos) {
    if (otro == id) continue;
    if (previos) {
      if (auto abre = previos->abre(guardado, codigo)) {
        if (*abre) return true;
        continue;
      }
    }
    por_derivar.push_back(std::move(guardado));
  }
  // One key derivation per code not known yet, under the store's lock: spread over the checking pool.
  return primer_codigo_valido(por_derivar, codigo, pool).has_value();
}

std::string SecretosPrevios::secreto_de(std::string_view codigo) {
  if (auto it = hechos_.find(codigo); it != hechos_.end() && !it->second.empty()) {
    std::string secreto = std::move(it->second.back());
    it->second.pop_back();
    return secreto;
  }
  std::string secreto = hash_secreto(codigo);
  // A later row of the batch checked against this one needs no derivation either.
  claros_.emplace(secreto, std::string(codigo));
  return secreto;
}

std::optional<bool> SecretosPrevios::abre(std::string_view guardado, std::string_view codigo) const {
  if (auto it = claros_.find(guardado); it != claros_.end()) return it->second == codigo;
  if (auto it = verificados_.find(guardado); it != verificados_.end())
    if (auto v = it->second.find(codigo); v != it->second.end()) return v->second;
  return std::nullopt;
}

void SecretosPrevios::anotar_verificado(std::string guardado, std::string codigo, bool abre) {
  verificados_[std::move(guardado)].insert_or_assign(std::move(codigo), abre);
}

void SecretosPrevios::anotar_hecho(std::string codigo, std::string secreto) {
  claros_.emplace(secreto, codigo);
  hechos_[std::move(codigo)].push_back(std::move(secreto));
}

SecretosPrevios preparar_secretos(Guardado<bd::Conexion>& bd, const std::vector<Operacion>& ops,
                                  PoolVerificacion* pool) {
  SecretosPrevios previos;
  std::vector<std::pair<std::string, std::string>> de_empleados;  // (row id, new code)
  std::vector<std::string> por_hacer;                             // one per new code met
  for (const auto& op : ops) {
    if (op.tipo != TIPO_UPSERT || !op.filas) continue;
    for (const auto& f : *op.filas) {
      if (op.tabla == "empleados") {
        const Json& codigo = miembro(f.datos, "codigo");
        if (!codigo.is_string() || !de_4_a_6_digitos(codigo.get_ref<const std::string&>())) continue;
        de_empleados.emplace_back(f.id, codigo.get<std::string>());
        por_hacer.push_back(codigo.get<std::string>());
      } else if (op.tabla == "ajustes") {
        for (bd::Ruta ruta : RUTAS_CODIGOS_AJUSTES) {
          const Json& v = bd::valor_en_ruta(f.datos, ruta);
          if (v.is_string() && !vacio_u_oculto(v) && !es_texto_secreto(v)) por_hacer.push_back(v.get<std::string>());
        }
      }
    }
  }
  if (de_empleados.empty() && por_hacer.empty()) return previos;

  std::vector<std::pair<std::string, std::string>> guardados;
  if (!de_empleados.empty()) {
    // A failed read leaves every check to the batch itself.
    auto leidos = bd.con([](bd::Conexion& c) { return codigos_guardados(c); });
    if (leidos) guardados = std::move(*leidos);
  }
  std::set<std::pair<std::string, std::string>> pares;  // (stored code, new code)
  for (const auto& [id, codigo] : de_empleados)
    for (const auto& [otro, guardado] : guardados)
      if (otro != id && !guardado.empty()) pares.emplace(guardado, codigo);

  const std::vector<std::pair<std::string, std::string>> a_verificar(pares.begin(), pares.end());
  std::vector<char> abren(a_verificar.size(), 0);
  std::vector<std::string> hechos(por_hacer.size());
  repartir(
      a_verificar.size() + por_hacer.size(),
      [&](std::size_t i) {
        if (i < a_verificar.size()) {
          abren[i] = verificar_codigo(a_verificar[i].first, a_verificar[i].second) ? 1 : 0;
        } else {
          hechos[i - a_verificar.size()] = hash_secreto(por_hacer[i - a_verificar.size()]);
        }
      },
      pool);
  for (std::size_t i = 0; i < a_verificar.size(); ++i)
    previos.anotar_verificado(a_verificar[i].first, a_verificar[i].second, abren[i] != 0);
  for (std::size_t i = 0; i < por_hacer.size(); ++i)
    previos.anotar_hecho(std::move(por_hacer[i]), std::move(hechos[i]));
  return previos;
}

std::vector<Operacion> ocultar_secretos_ops(const std::vector<Operacion>& ops) {
  std::vector<Operacion> copia;
  copia.reserve(ops.size());
  for (const auto& op : ops) {
    Operacion o{op.tabla, op.tipo, {}, op.ids};
    if (op.filas) {
      std::vector<Fila> filas;
      filas.reserve(op.filas->size());
      for (const auto& f : *op.filas) filas.push_back(fila_nueva(f.id, ocultar_secretos(op.tabla, f.datos)));
      o.filas = std::move(filas);
    }
    copia.push_back(std::move(o));
  }
  return copia;
}

}  // namespace velantro
