/*
 * Checks how the hub picks the local address it offers and builds links from it. A table of fake
 * networks goes through fuente() into candidatos_lan(), whose scored addresses must come back in a
 * fixed order. The RedLocal tests then put the same kind of fake source into a test state and read
 * it through red_local(), ip_lan() and enlace_invitacion(), so ranking, preference, problem codes
 * and invitations are checked together. The last tests cover the code generator and the brackets
 * around IPv6 hosts.
 */
#include "acceso/lan.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "soporte/estado_prueba.hpp"

namespace velantro {
namespace {

using pruebas::EstadoPrueba;

struct Red {
  // No value and an empty list are different inputs, and the table has a case for both. In both,
  // the route addresses alone supply the candidates.
  std::optional<std::vector<DireccionAdaptador>> adaptadores;
  std::optional<std::string> ruta_ipv4;
  std::optional<std::string> ruta_ipv6;
};

FuenteRed fuente(const Red& r) {
  // The lambdas keep their own copies of r. RedLocal::red() is called with temporaries and stores
  // the result in the state, so a captured reference would dangle by the time the source is read.
  return FuenteRed{[r] { return r.adaptadores; }, [r] { return r.ruta_ipv4; }, [r] { return r.ruta_ipv6; }};
}

struct Candidato {
  std::string ip;
  std::string adaptador;
  std::int32_t puntaje;
};

struct CasoLan {
  const char* nombre;
  Red red;
  std::vector<Candidato> esperados;  // best first
};

// The scores add up from parts that can be read off the rows. A 192.168 address on Wi-Fi or
// Ethernet gives 145, and being the IPv4 route adds 40, hence 185. A name not recognised as wired
// or wireless loses 15, so a route address missing from the list, named "red", gets 145 - 15 + 40
// = 170. A virtual adapter loses 200: the WSL one ends at 135 - 200 = -65 but stays listed.
// Changing a weight means changing these numbers.
const CasoLan CASOS_LAN[] = {
    {"WifiConRutaYWsl",
     {std::vector<DireccionAdaptador>{{"vEthernet (WSL)", "172.28.0.1"}, {"Wi-Fi", "192.168.1.20"}}, "192.168.1.20",
      std::nullopt},
     {{"192.168.1.20", "Wi-Fi", 185}, {"172.28.0.1", "vEthernet (WSL)", -65}}},
    {"CableSinRuta",
     {std::vector<DireccionAdaptador>{{"Ethernet", "192.168.1.30"}}, std::nullopt, std::nullopt},
     {{"192.168.1.30", "Ethernet", 145}}},
    {"RangosPrivadosYCgnat",
     {std::vector<DireccionAdaptador>{{"eth0", "100.64.3.4"},
                                      {"eth1", "10.0.0.7"},
                                      {"eth2", "172.16.5.5"},
                                      {"eth3", "8.8.4.4"},
                                      {"eth4", "172.32.0.1"}},
      std::nullopt, std::nullopt},
     {{"10.0.0.7", "eth1", 140},
      {"172.16.5.5", "eth2", 135},
      {"172.32.0.1", "eth4", 120},
      {"8.8.4.4", "eth3", 120},
      {"100.64.3.4", "eth0", 75}}},
    {"SeSaltanLasQueNoSirven",
     {std::vector<DireccionAdaptador>{{"lo", "127.0.0.1"},
                                      {"lo", "::1"},
                                      {"wlan0", "169.254.10.1"},
                                      {"wlan0", "0.0.0.0"},
                                      {"wlan0", "255.255.255.255"},
                                      {"wlan0", "224.0.0.251"},
                                      {"wlan0", "fe80::1"},
                                      {"wlan0", "::"},
                                      {"wlan0", "ff02::1"},
                                      {"wlan0", "no es una ip"},
                                      {"wlan0", "192.168.0.9"}},
      std::nullopt, std::nullopt},
     {{"192.168.0.9", "wlan0", 145}}},
    {"Ipv6GlobalYLocalUnica",
     {std::vector<DireccionAdaptador>{{"Wi-Fi", "2001:db8:1:2:3:4:5:6"},
                                      {"Wi-Fi", "2001:db8::1"},
                                      {"Wi-Fi", "fd00::5"},
                                      {"Docker", "2001:db8::99"}},
      std::nullopt, std::nullopt},
     {{"2001:db8::1", "Wi-Fi", 33},
      {"fd00::5", "Wi-Fi", 33},
      {"2001:db8:1:2:3:4:5:6", "Wi-Fi", 25},
      {"2001:db8::99", "Docker", -182}}},
    {"MismaDireccionDosVeces",
     {std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}, {"Ethernet", "192.168.1.20"}}, std::nullopt,
      std::nullopt},
     {{"192.168.1.20", "Wi-Fi", 145}}},
    {"RutaQueNoEstaEnLaLista",
     {std::vector<DireccionAdaptador>{{"Ethernet", "192.168.1.30"}}, "192.168.1.50", std::nullopt},
     {{"192.168.1.50", "red", 170}, {"192.168.1.30", "Ethernet", 145}}},
    {"RutaDeLoopbackNoCuenta",
     {std::vector<DireccionAdaptador>{{"Ethernet", "192.168.1.30"}}, "127.0.0.1", std::nullopt},
     {{"192.168.1.30", "Ethernet", 145}}},
    {"SinListaSeUsaLaRuta",
     {std::nullopt, "192.168.1.50", "2001:db8::7"},
     {{"192.168.1.50", "red", 170}, {"2001:db8::7", "red", 18}}},
    {"ListaVaciaSeUsaLaRuta",
     {std::vector<DireccionAdaptador>{}, "10.1.1.1", std::nullopt},
     {{"10.1.1.1", "red", 165}}},
    {"NombresCortosYVirtuales",
     {std::vector<DireccionAdaptador>{
          {"e", "192.168.2.1"}, {"enp3s0", "192.168.2.2"}, {"tun0", "192.168.2.3"}, {"Tailscale", "100.100.1.1"}},
      std::nullopt, std::nullopt},
     {{"192.168.2.2", "enp3s0", 145},
      {"192.168.2.1", "e", 130},
      {"192.168.2.3", "tun0", -70},
      {"100.100.1.1", "Tailscale", -140}}},
    {"Nada", {std::nullopt, std::nullopt, std::nullopt}, {}},
};

class Candidatos : public ::testing::TestWithParam<CasoLan> {};

// Ties need a fixed order too: in RangosPrivadosYCgnat two addresses score 120 and the later one
// in the input comes first. An address seen on two adapters yields one candidate, under the first
// adapter's name.
TEST_P(Candidatos, OrdenaDeLaMejorALaPeor) {
  const auto& c = GetParam();
  std::vector<Candidato> obtenidos;
  for (const auto& k : candidatos_lan(fuente(c.red))) {
    EXPECT_EQ(k.tipo, k.ip.find(':') == std::string::npos ? "ipv4" : "ipv6");
    obtenidos.push_back({k.ip, k.adaptador, k.puntaje});
  }
  // Has to stop the test on a mismatch, since the loop indexes both vectors with the same i.
  ASSERT_EQ(obtenidos.size(), c.esperados.size());
  for (std::size_t i = 0; i < obtenidos.size(); ++i) {
    EXPECT_EQ(obtenidos[i].ip, c.esperados[i].ip) << i;
    EXPECT_EQ(obtenidos[i].adaptador, c.esperados[i].adaptador) << i;
    EXPECT_EQ(obtenidos[i].puntaje, c.esperados[i].puntaje) << i;
  }
}

// nombre becomes part of the test name, so it must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Todos, Candidatos, ::testing::ValuesIn(CASOS_LAN),
                         [](const auto& i) { return i.param.nombre; });

class RedLocal : public ::testing::Test {
 protected:
  RedLocal() : e(false) {}
  void red(const Red& r) { e.estado().fuente_red = std::make_shared<const FuenteRed>(fuente(r)); }
  void preferida(std::optional<std::string> ip) {
    e.estado().config.con([&](Config& c) { c.ip_preferida = std::move(ip); });
  }
  EstadoPrueba e;
};

TEST_F(RedLocal, BloqueDeUnaCajaConWifi) {
  red({std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}, {"vEthernet (WSL)", "172.28.0.1"}}, "192.168.1.20",
       std::nullopt});
  // opciones follows the candidate order, with the virtual adapter last rather than dropped.
  // enlace carries the host alone, as the port has its own field. The extra parentheses keep the
  // commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(red_local(e.estado()), (Json{{"enlace", "192.168.1.20"},
                                         {"ip", "192.168.1.20"},
                                         {"opciones",
                                          {{{"adaptador", "Wi-Fi"}, {"ip", "192.168.1.20"}, {"tipo", "ipv4"}},
                                           {{"adaptador", "vEthernet (WSL)"}, {"ip", "172.28.0.1"}, {"tipo", "ipv4"}}}},
                                         {"preferida", nullptr},
                                         {"problema", nullptr},
                                         {"puerto", 8765}}));
}

TEST_F(RedLocal, SoloIpv6) {
  red({std::vector<DireccionAdaptador>{{"Wi-Fi", "2001:db8::1"}}, std::nullopt, std::nullopt});
  Json j = red_local(e.estado());
  EXPECT_EQ(j["ip"], "2001:db8::1");
  EXPECT_EQ(j["enlace"], "[2001:db8::1]");
  EXPECT_EQ(j["problema"], PROBLEMA_SOLO_IPV6);
}

TEST_F(RedLocal, SinDireccion) {
  red({std::nullopt, std::nullopt, std::nullopt});
  Json j = red_local(e.estado());
  EXPECT_TRUE(j["ip"].is_null());
  EXPECT_TRUE(j["enlace"].is_null());
  EXPECT_EQ(j["opciones"], Json::array());
  EXPECT_EQ(j["problema"], PROBLEMA_SIN_RED);
  EXPECT_EQ(enlace_invitacion(e.estado()), "");
  // Without an address no link is made, and no code may stay stored for it.
  EXPECT_TRUE(e.estado().invitaciones.copia().empty());
}

TEST_F(RedLocal, LaPreferidaGanaMientrasExista) {
  red({std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}, {"VirtualBox Host-Only", "192.168.56.1"}},
       std::nullopt, std::nullopt});
  preferida("192.168.56.1");
  EXPECT_EQ(ip_lan(e.estado()), "192.168.56.1");
  EXPECT_EQ(red_local(e.estado())["preferida"], "192.168.56.1");
  // No adapter has this address, so the choice falls back to the ranking while the setting itself
  // is kept.
  preferida("10.9.9.9");
  EXPECT_EQ(ip_lan(e.estado()), "192.168.1.20");
  EXPECT_EQ(red_local(e.estado())["ip"], "192.168.1.20");
  EXPECT_EQ(red_local(e.estado())["preferida"], "10.9.9.9") << "still reported";
}

TEST_F(RedLocal, EnlacesDeInvitacion) {
  red({std::vector<DireccionAdaptador>{{"Wi-Fi", "192.168.1.20"}}, std::nullopt, std::nullopt});
  // The two entries sit on either side of the limit: an expiry equal to the clock is already over,
  // one millisecond more is still valid. Making a link is what purges, so both go in before the
  // call.
  e.estado().invitaciones.con([&](auto& t) {
    t["VIEJO"] = e.ahora.load();        // expired now
    t["VIGENTE"] = e.ahora.load() + 1;  // still valid
  });
  const std::string enlace = enlace_invitacion(e.estado());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(enlace, m, std::regex(R"(http://192\.168\.1\.20:8765/\?invita=([A-HJ-NP-Z2-9]{10}))")))
      << enlace;
  auto t = e.estado().invitaciones.copia();
  EXPECT_EQ(t.size(), 2u);
  EXPECT_FALSE(t.contains("VIEJO"));
  // t is a copy, so operator[] cannot alter the state; a missing code would give a default value
  // and fail here. The test clock has not moved since the call, which allows an exact comparison.
  EXPECT_EQ(t[m[1].str()], e.ahora.load() + DURACION_INVITACION_MS);
  EXPECT_NE(enlace_invitacion(e.estado()), enlace) << "every call makes a new code";

  red({std::vector<DireccionAdaptador>{{"Wi-Fi", "fd12::1"}}, std::nullopt, std::nullopt});
  // A port follows the host after a colon, so an IPv6 address needs brackets to keep the two
  // apart.
  EXPECT_TRUE(enlace_invitacion(e.estado()).starts_with("http://[fd12::1]:8765/?invita="));
}

TEST(CodigoInvitacion, UsaTodoElAlfabeto) {
  // 200 codes of 10 characters make 2000 draws. With the 32 characters the pattern above admits, a
  // given one stays unseen with chance (31/32)^2000, practically zero, so a failure here is not
  // bad luck.
  std::set<char> vistos;
  for (int i = 0; i < 200; ++i) {
    std::string c = codigo_invitacion();
    ASSERT_EQ(c.size(), 10u);
    for (char s : c) {
      ASSERT_NE(ALFABETO_CODIGOS.find(s), std::string_view::npos) << s;
      vistos.insert(s);
    }
  }
  EXPECT_EQ(vistos.size(), ALFABETO_CODIGOS.size());
}

TEST(HostUrl, Ipv6EntreCorchetes) {
  EXPECT_EQ(host_url("192.168.1.20"), "192.168.1.20");
  EXPECT_EQ(host_url("fe80::1"), "[fe80::1]");
}

}  // namespace
}  // namespace velantro
