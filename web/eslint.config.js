// The page's linter: type-checked TypeScript rules, the rules of hooks and the accessibility rules.
// `npm run revisar` runs it with Prettier's check; the web tier of scripts/test fails on any finding.
import js from '@eslint/js';
import jsxA11y from 'eslint-plugin-jsx-a11y';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  {
    ignores: [
      'dist/',
      'dist-e2e/',
      'node_modules/',
      'test-results/',
      'playwright-report/',
      'bench/**/*.mjs',
      'public/',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  jsxA11y.flatConfigs.recommended,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser, ...globals.node },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Indexed reads are marked with `!` where the code knows the element exists; without
      // noUncheckedIndexedAccess the checker calls those marks unnecessary.
      '@typescript-eslint/no-unnecessary-type-assertion': 'off',
      // As tsc's noUnused*: a `_` name is kept on purpose (a mock's signature, a fixture it must start, a member left out).
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
      // As `throw` (only-throw-error's defaults): a caught value is passed on as it came.
      '@typescript-eslint/prefer-promise-reject-errors': ['error', { allowThrowingUnknown: true }],
      // The messaging tab's CampoTexto renders the <input> its label wraps.
      'jsx-a11y/label-has-associated-control': ['error', { controlComponents: ['CampoTexto'] }],
      // A dialog focuses its first field on purpose: on the touch screen the waiter types the code at once.
      'jsx-a11y/no-autofocus': 'off',
    },
  },
  // A test's or benchmark's stand-in loader is async to give a promise, with nothing to await.
  { files: ['tests/**', 'e2e/**', 'bench/**'], rules: { '@typescript-eslint/require-await': 'off' } },
  // Playwright reads a fixture's dependencies from its first parameter's pattern, `{}` when it has none.
  { files: ['e2e/**'], rules: { 'no-empty-pattern': ['error', { allowObjectPatternsAsParameters: true }] } },
  { files: ['eslint.config.js'], ...tseslint.configs.disableTypeChecked },
);
