// Security settings still to choose: the local key and the three codes a new register starts
// with (the factory codes, shared with the page through config/fabrica.json).
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "comun/fabrica.hpp"
#include "estado/estado.hpp"

namespace velantro {

struct CodigosDeFabrica {
  std::string dueno;
  std::string autorizacion;
  std::string panel_ventas;
};

inline const CodigosDeFabrica CODIGOS_DE_FABRICA{fabrica().codigo_dueno, fabrica().codigo_autorizacion,
                                                 fabrica().codigo_panel_ventas};

// The codes the first run refuses as too easy: the factory codes and three more.
inline const std::array<std::string, 6> CODIGOS_FACILES{CODIGOS_DE_FABRICA.dueno,
                                                        CODIGOS_DE_FABRICA.autorizacion,
                                                        CODIGOS_DE_FABRICA.panel_ventas,
                                                        "1111",
                                                        "123456",
                                                        "000000"};

// In this order, each when it holds: "claveLocal", "codigoDueno", "codigoAutorizacion",
// "codigoPanelVentas". Takes the configuration lock, then the database lock, one at a time.
std::vector<std::string> seguridad_pendiente(EstadoHub& hub);

}  // namespace velantro
