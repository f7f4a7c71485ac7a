// Code hashes for the cases that are not about hashing: the real 60,000-round derivation of each
// code below with one salt, worked out once (tests/comun/codigos_precalculados.test.ts checks every
// one against the page's own derivation). A file opts in with
//   vi.mock(import('../../src/comun/cripto'), async (importar) =>
//     (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()));
// and then hashes and checks these codes at once; any other code or salt is derived for real.
import type * as Cripto from '../src/comun/cripto';

export const SAL_PRECALCULADA = '7a3c91e05fd2486bb1c4e8a0935d6f12';

/** PBKDF2-HMAC-SHA-256 (hex) of each code with SAL_PRECALCULADA and the page's ITERACIONES_PBKDF2. */
export const HASHES_PRECALCULADOS: Readonly<Record<string, string>> = {
  '0000': '9e357eb8d0434ad474e96598da2001a805f9dd7c4f61cda1e5402d9294e67285',
  '000000': 'ab31d40ccc57bdd3fc11fe8b755e50234d92bf5e8b4f0c9140c19601058670a9',
  '1111': 'f2877dfd2db241b2a1a4b14f29646f5549e67df1732babf6abdcc6aa49a7cc2e',
  '123': 'ea1f7dd14c9c55c39f9affeee5307ea1af4476238a19a00be2d21fdd4374f383',
  '1234': '960dc14e2a3288afc6763a85e32a0af07e720e87f96c720de7c952e291a51b80',
  '1357': '22777bde9fc087b16bfedf25f6b46e799e23390412c1276d6edcd185394a23fd',
  '2222': '5e639dfec5e216d3ccc172799c4c50ed5b5e3b5b87731d0712b429f7664a5582',
  '2468': 'dfc648f65a33236941eb822bcbefe61811193996e053cdceefa081cce410ce45',
  '2580': '662b7a690fe816564b7e4811bdbc67cf09cc4daf1e9c90f33a8147af3091252e',
  '3186': 'f1622d023194f49c8b9d12b139d5ffa8509d06e4d351c95c73e73c072f3b5c00',
  '3333': 'c4d5c78148fe7f5c6ce810e00deb022ecc251585fbeeb95ece9835e0dbd8d5d9',
  '4321': '774c832603ea110a50fe3ebd76027482ccba120659fabc44ddc1f53c817f642a',
  '4444': '0ebdebe0fb0304219f104af649b93cb8cd2cb6af7a4125b85dc15d8897e754de',
  '4821': '4aab0f1320e1d48f6b1109c9f8d1f89ca29c92072bddfca440afcaa296bab390',
  '482917': '4956b8b45fdd722349d6a524d870e37ffa4666ed70e62f699a87cdb3613982cf',
  '5151': 'f59de9df6497693271c169d5111d90e53973518bb6a14072a36618eff584d147',
  '5555': '68ffd5e134ef3468e67c887b38eddec05a15693a2cf2a1c16ae5ff91483a1552',
  '5678': '0d5435ab908c627b5e00e8730801e4932efdc83f78df98263f04aa5a414bfe94',
  '5821': 'bca500ace4f8f204a88b9cb8185cb64e175f53bdad3c8d4867ca68f68c403bfa',
  '6093': 'e8e0fdaf092c5e61d1df19885c93632615df78232c14879c4a5cd19bc2c1017a',
  '6161': 'a9312f23290211ede144da9579ad0cd2bd4a19405f4909b255b49117b513c0b6',
  '7171': '65606c9ae06ae7dd65aaf776f2709654885749d0a6501ea3af1fda3c7530e2ef',
  '7314': 'b63d374a57e57711144580473ce9021202e84ba142555547cf0e93702c2ed5c3',
  '8080': '7a5386403889c8c57b812c1043c5ea33314fe3cf7d16ce9c6c4204b9822e2dfd',
  '8652': '9f6be40171bac519aad291ccd82dba5bf65bb6bf5fe757d389886d19cf2927e8',
  '9191': '8b13f923fc077b3b0886ce90bcaa2caccba167edc2fc8e8d464ef3f409862a77',
  '9470': '3f1d2f7c8b42fb59535fd8fe2888175be1ee0a2b46e7b63bf2f75561cade5bde',
  '9999': 'cc2c86063984df5b980a93cd0c1ad8a97dd4df58d3a579ea6a186825bd03e26a',
};

/** The stored form of a code, as the page's hashSecreto writes it, with this salt. */
export function secretoPrecalculado(codigo: string, iteraciones: number): string {
  const hash = HASHES_PRECALCULADOS[codigo];
  if (!hash) throw new Error(`sin hash precalculado para «${codigo}»: agrégalo a tests/codigos_precalculados.ts`);
  return `pbkdf2$${iteraciones}$${SAL_PRECALCULADA}$${hash}`;
}

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The crypto module with the table in front of its derivations. */
export function conCodigosPrecalculados(real: typeof Cripto): typeof Cripto {
  const n0 = real.ITERACIONES_PBKDF2;
  const conocido = (codigo: string, sal: string, n: number) =>
    n === n0 && sal === SAL_PRECALCULADA ? HASHES_PRECALCULADOS[codigo] : undefined;
  return {
    ...real,
    pbkdf2Hex: (codigo, sal, n) => {
      const h = conocido(codigo, hex(sal), n);
      return h ? Promise.resolve(h) : real.pbkdf2Hex(codigo, sal, n);
    },
    derivarSecreto: (codigo, sal, n) =>
      conocido(codigo, hex(sal), n)
        ? Promise.resolve(secretoPrecalculado(codigo, n))
        : real.derivarSecreto(codigo, sal, n),
    hashSecreto: (codigo) =>
      HASHES_PRECALCULADOS[codigo] ? Promise.resolve(secretoPrecalculado(codigo, n0)) : real.hashSecreto(codigo),
  };
}
