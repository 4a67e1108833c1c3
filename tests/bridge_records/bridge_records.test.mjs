// The page's copies of the native records, held against the native descriptions that the program
// TARNWICK_BRIDGE_RECORDS prints (bridge_records.cpp): ui/src/ipc/types.ts declares exactly the bridged
// records and enumerations, each key with the type its native field's JSON kind gives, and the page's
// settings defaults are the native ones. A field added, renamed, retyped or dropped on one side only fails.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

const UI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
const TYPES = path.join(UI, "src/ipc/types.ts");
const DEFAULTS = path.join(UI, "src/settings/defaults.ts");
const ts = createRequire(path.join(UI, "package.json"))("typescript");

const native = JSON.parse(execFileSync(process.env.TARNWICK_BRIDGE_RECORDS, { encoding: "utf8" }));

/** The page's type for a native JSON kind. Every key is always written; an absent value as null. */
function pageType(type) {
  switch (type.kind) {
    case "text":
      return "string";
    case "boolean":
      return "boolean";
    case "integer":
      return "number";
    case "number":
      return "number | null"; // the native writer gives null for a value that is not finite
    case "optional":
      return `${pageType(type.of)} | null`;
    case "list":
      return `Array<${pageType(type.of)}>`;
    case "map":
      return `Record<string, ${pageType(type.of)}>`;
    case "record":
    case "enumeration":
      return `Page.${type.name}`;
    default:
      throw new Error(`no page type for the native kind ${JSON.stringify(type)}`);
  }
}

const union = (texts) => (texts.length === 0 ? "never" : texts.map((text) => JSON.stringify(text)).join(" | "));

/** A TypeScript file of exact-type assertions, one a line, and what each line checks. */
function assertionFile() {
  const lines = [
    "// Each line holds one type of ui/src/ipc/types.ts against its native description.",
    `import type * as Page from ${JSON.stringify(TYPES.replace(/\.ts$/, ""))};`,
    "type Same<A, B> = (<G>() => G extends A ? 1 : 2) extends <G>() => G extends B ? 1 : 2 ? true : false;",
  ];
  const checks = new Map();
  const check = (what, pageSide, nativeSide) => {
    checks.set(lines.length, what);
    lines.push(`export const check${checks.size}: Same<${pageSide}, ${nativeSide}> = true;`);
  };
  for (const [name, fields] of Object.entries(native.records)) {
    check(`the keys of ${name}`, `keyof Page.${name}`, union(fields.map((field) => field.name)));
    for (const field of fields) {
      check(`${name}.${field.name}`, `Page.${name}[${JSON.stringify(field.name)}]`, pageType(field.type));
    }
  }
  for (const [name, names] of Object.entries(native.enumerations)) check(`the names of ${name}`, `Page.${name}`, union(names));
  return { text: `${lines.join("\n")}\n`, lines, checks };
}

const folder = mkdtempSync(path.join(tmpdir(), "tarnwick-bridge-records-"));
after(() => rmSync(folder, { recursive: true, force: true }));

const assertions = assertionFile();
const assertionPath = path.join(folder, "records.check.ts");
writeFileSync(assertionPath, assertions.text);
const program = ts.createProgram([assertionPath], {
  strict: true,
  noEmit: true,
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  skipLibCheck: true,
  types: [],
});

function describeDiagnostic(diagnostic) {
  const message = ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n");
  if (!diagnostic.file) return message;
  const { line } = diagnostic.file.getLineAndCharacterOfPosition(diagnostic.start);
  if (diagnostic.file.fileName !== assertionPath) return `${diagnostic.file.fileName}:${line + 1}: ${message}`;
  const what = assertions.checks.get(line) ?? `line ${line + 1}`;
  return `${what}: ${message}\n    ${assertions.lines[line]}`;
}

test("types.ts exports the bridged records and enumerations and nothing else", () => {
  const checker = program.getTypeChecker();
  const exported = checker.getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(TYPES)));
  const nativeNames = [...Object.keys(native.records), ...Object.keys(native.enumerations)];
  assert.deepEqual(exported.map((symbol) => symbol.name).sort(), nativeNames.sort());
});

test("every key of types.ts has the type of its native field", () => {
  const failures = ts.getPreEmitDiagnostics(program).map(describeDiagnostic);
  assert.equal(failures.length, 0, `types.ts differs from the native records (each check reads Same<page type, native type>):\n${failures.join("\n")}`);
});

test("the page's settings defaults are the native ones", async () => {
  const { outputText } = ts.transpileModule(readFileSync(DEFAULTS, "utf8"), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  const defaults = await import(`data:text/javascript,${encodeURIComponent(outputText)}`);
  assert.deepEqual(defaults.DEFAULT_SETTINGS, native.settings_defaults);
});
