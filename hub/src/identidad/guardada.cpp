// identidad.dat's record: reading, writing and opening it.
#include "identidad/guardada.hpp"

#include <algorithm>
#include <limits>

#include "comun/cripto.hpp"
#include "comun/json.hpp"

namespace velantro {

std::optional<Guardada> leer_guardada(std::string_view texto) {
  auto valor = leer_json_estricto(texto);
  if (!valor || !valor->is_object()) return std::nullopt;
  const Json& o = *valor;
  const Json* version = buscar_miembro(o, "version");
  const Json* publica = buscar_miembro(o, "publica");
  const Json* protegida = buscar_miembro(o, "protegida");
  const Json* metodo = buscar_miembro(o, "metodo");
  const Json* creada = buscar_miembro(o, "creada");
  if (!version || !publica || !protegida || !metodo || !creada) return std::nullopt;

  // The unsigned test has to come first, because is_number_integer is also true for unsigned
  // values. Any version from 0 to 255 passes and is then dropped: a record with 7 is accepted, and
  // texto_guardada would write it back as 1.
  if (version->is_number_unsigned()) {
    if (version->get<std::uint64_t>() > 255) return std::nullopt;
  } else if (version->is_number_integer()) {
    const auto v = version->get<std::int64_t>();
    if (v < 0 || v > 255) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!publica->is_string() || !protegida->is_string() || !metodo->is_string()) return std::nullopt;

  Guardada g;
  if (creada->is_number_unsigned()) {
    const auto c = creada->get<std::uint64_t>();
    // Above the signed maximum the cast would give a negative time, so 9223372036854775808 refuses
    // the whole record.
    if (c > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    g.creada = static_cast<std::int64_t>(c);
  } else if (creada->is_number_integer()) {
    g.creada = creada->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  g.publica = publica->get<std::string>();
  g.protegida = protegida->get<std::string>();
  g.metodo = metodo->get<std::string>();
  return g;
}

std::string texto_guardada(const Guardada& g) {
  std::string t = "{\n  \"version\": 1,\n  \"publica\": ";
  escribir_texto_json(t, g.publica);
  t += ",\n  \"protegida\": ";
  escribir_texto_json(t, g.protegida);
  t += ",\n  \"metodo\": ";
  escribir_texto_json(t, g.metodo);
  t += ",\n  \"creada\": ";
  t += std::to_string(g.creada);
  t += "\n}";
  return t;
}

Identidad identidad_de(const std::array<std::uint8_t, 32>& semilla, std::int64_t creada) {
  Identidad id;
  id.llave.semilla = semilla;
  id.llave.publica = publica_de_semilla(semilla);
  id.llave_publica = a_hex(id.llave.publica);
  id.id_instalacion = calcular_id_instalacion(id.llave.publica);
  id.creada = creada;
  return id;
}

std::optional<Identidad> abrir_guardada(const Guardada& g, const PlataformaIdentidad& plataforma) {
  auto bloque = de_base64(g.protegida);
  if (!bloque) return std::nullopt;
  std::array<std::uint8_t, 32> semilla{};
  bool hay_semilla = false;
  // A method other than these two leaves hay_semilla false, so the record is refused.
  if (g.metodo == "dpapi") {
    std::optional<std::vector<std::uint8_t>> abierto;
    if (plataforma.desproteger) abierto = plataforma.desproteger(*bloque);
    // The length is checked before the copy because a longer result would run past the 32 bytes of
    // semilla.
    if (abierto && abierto->size() == semilla.size()) {
      std::copy(abierto->begin(), abierto->end(), semilla.begin());
      hay_semilla = true;
    }
    // Outside the size check, so an opened block of the wrong length is erased too.
    if (abierto) borrar(*abierto);
  } else if (g.metodo == "equipo") {
    if (bloque->size() == semilla.size()) {
      semilla = mascara_equipo(std::span<const std::uint8_t, 32>(bloque->data(), 32), plataforma);
      hay_semilla = true;
    }
  }
  // Done before the refusal below, so both outcomes pass through it.
  borrar(*bloque);
  if (!hay_semilla) return std::nullopt;

  Identidad id = identidad_de(semilla, g.creada);
  borrar(semilla);
  // This comparison is what detects a wrong computer under "equipo": unmasking with another
  // identifier raises no error, it just yields 32 different bytes and so another public key. The
  // text must match exactly, so the same key in upper-case hex is refused.
  if (id.llave_publica != g.publica) {
    borrar(id.llave.semilla);
    return std::nullopt;
  }
  return id;
}

}  // namespace velantro
