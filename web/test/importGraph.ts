// The front end's dependency rule, checked over the import graph of web/.
//
// - bridge and i18n import nothing of the front end but themselves; session
//   imports bridge and i18n; the model floor (records and small stores that
//   several features read) imports bridge, i18n and session.
// - shell imports bridge, i18n, session and model, never a feature.
// - A feature folder imports bridge, i18n, session, the model floor's and the
//   shell's index.ts, the index.ts of the features below it in the feature
//   order and the node library's media only, never inner files of another
//   folder. The order is handed in, so that the rule is read beside it; a
//   feature the order does not name imports no other feature and is
//   imported by none.
// - Apart from the order, the imports between feature folders form no
//   cycle (`featureCycles`), so a broken order shows as the circle it makes.
// - The composition root (studio) and the entry may import anything.
// - Test support (web/test, any `testing` folder) is imported by tests and
//   other test support only; only they reach outside web/.
// A folder the rule does not know is itself a fault, so a new folder gets a
// place in the rule before it gets code.

import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import ts from "typescript";

export const FEATURE_FOLDERS = ["workflow", "outputs", "generation", "timeline", "ffmpeg", "update"] as const;

/** The feature folders, lowest first: each imports only features before it. */
export type FeatureOrder = readonly string[];

const features: ReadonlySet<string> = new Set(FEATURE_FOLDERS);
/** Media of the node library, for the features that show it. */
const ASSET_FOLDERS: ReadonlySet<string> = new Set(["nodeLibrary"]);

/** What each known folder may import besides itself; features and the roots are handled apart. */
const BASE_IMPORTS: Readonly<Record<string, readonly string[]>> = {
  bridge: [],
  i18n: [],
  session: ["bridge", "i18n"],
  model: ["bridge", "i18n", "session"],
  shell: ["bridge", "i18n", "session", "model"],
};

const ROOTS: ReadonlySet<string> = new Set(["", "studio", "test"]);

export interface ImportRef {
  specifier: string;
  line: number;
  /** A pattern of `import.meta.glob`: every file it matches is imported. */
  glob?: true;
}

export interface SourceImports {
  /** Path below web/, with "/" separators. */
  file: string;
  imports: readonly ImportRef[];
}

/** The literal patterns of the build's `import.meta.glob` calls; negations only narrow a match. */
function globPatternsOf(text: string): ImportRef[] {
  if (!text.includes("import.meta.glob")) return [];
  const source = ts.createSourceFile("module.tsx", text, ts.ScriptTarget.Latest, false, ts.ScriptKind.TSX);
  const patterns: ImportRef[] = [];
  const visit = (node: ts.Node): void => {
    if (ts.isCallExpression(node) && node.expression.getText(source) === "import.meta.glob") {
      const [first] = node.arguments;
      const literals = first === undefined ? [] : ts.isArrayLiteralExpression(first) ? [...first.elements] : [first];
      for (const literal of literals) {
        if (!ts.isStringLiteralLike(literal) || literal.text.startsWith("!")) continue;
        const line = source.getLineAndCharacterOfPosition(literal.getStart(source)).line + 1;
        patterns.push({ specifier: literal.text, line, glob: true });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return patterns;
}

/** Every module a source text imports: static, type-only, re-exports, dynamic imports and globs. */
export function importsOf(text: string): ImportRef[] {
  const modules: ImportRef[] = ts.preProcessFile(text, true, true).importedFiles.map((imported) => ({
    specifier: imported.fileName,
    line: text.slice(0, imported.pos).split("\n").length,
  }));
  return [...modules, ...globPatternsOf(text)].sort((a, b) => a.line - b.line);
}

const SOURCE_FILE = /\.tsx?$/;

function listFiles(root: string, below = ""): string[] {
  const found: string[] = [];
  for (const name of readdirSync(path.join(root, below))) {
    const relative = below === "" ? name : `${below}/${name}`;
    if (statSync(path.join(root, relative)).isDirectory()) found.push(...listFiles(root, relative));
    else found.push(relative);
  }
  return found;
}

/** All files below `root`, and the imports of its TypeScript sources. */
export function readImportGraph(root: string): { files: Set<string>; sources: SourceImports[] } {
  const files = new Set(listFiles(root));
  const sources = [...files]
    .filter((file) => SOURCE_FILE.test(file))
    .sort()
    .map((file) => ({ file, imports: importsOf(readFileSync(path.join(root, file), "utf8")) }));
  return { files, sources };
}

const RESOLVE_SUFFIXES = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

const OUTSIDE = "outside";

/** The files an import names: OUTSIDE for a place beyond web/, none when nothing exists. */
function resolveImport(from: string, { specifier, glob }: ImportRef, files: ReadonlySet<string>): string[] {
  // A glob may match anything below the folder its literal part names.
  const literal = glob ? specifier.slice(0, specifier.search(/[*?[{]|$/)).replace(/[^/]*$/, "") : specifier.replace(/[?#].*$/, "");
  const joined = path.posix.normalize(path.posix.join(path.posix.dirname(from), literal));
  if (joined.startsWith("../")) return [OUTSIDE];
  if (glob) {
    const folder = joined.endsWith("/") ? joined : `${joined}/`;
    return [...files].filter((file) => file.startsWith(folder));
  }
  const suffix = RESOLVE_SUFFIXES.find((candidate) => files.has(joined + candidate));
  return suffix === undefined ? [] : [joined + suffix];
}

const folderOf = (file: string): string => (file.includes("/") ? (file.split("/")[0] ?? "") : "");
const isTest = (file: string): boolean => /\.test\.tsx?$/.test(file);
const isTestSupport = (file: string): boolean => folderOf(file) === "test" || file.split("/").slice(0, -1).includes("testing");
const isKnownFolder = (folder: string): boolean =>
  ROOTS.has(folder) || features.has(folder) || ASSET_FOLDERS.has(folder) || folder in BASE_IMPORTS;

/** Why feature `source` may not import feature `target` at all, or null when it may. */
function orderRefusal(source: string, target: string, order: FeatureOrder): string | null {
  const below = order.indexOf(source);
  const above = order.indexOf(target);
  if (below < 0) return `web/${source} has no place in the feature order`;
  if (above < 0) return `web/${target} has no place in the feature order`;
  return above < below ? null : `web/${source} comes before web/${target} in the feature order`;
}

/** Why `from` may not import `to`, or null when it may. */
function refusal(from: string, to: string, order: FeatureOrder): string | null {
  if (isTestSupport(to) && !isTest(from) && !isTestSupport(from)) return "only tests use test support";
  const source = folderOf(from);
  const target = folderOf(to);
  if (!isKnownFolder(source)) return `web/${source} has no place in the dependency rule`;
  if (!isKnownFolder(target)) return `web/${target} has no place in the dependency rule`;
  if (source === target || ROOTS.has(source) || isTestSupport(to)) return null;
  if (target === "studio") return "only the entry imports the composition root";
  // The node library's media folder holds code only to test the media; it reaches the features as a feature does.
  if (features.has(source) || ASSET_FOLDERS.has(source)) {
    if (target === "bridge" || target === "i18n" || target === "session" || ASSET_FOLDERS.has(target)) return null;
    if (target === "shell" || target === "model") {
      return to === `${target}/index.ts` ? null : `a feature imports the ${target === "shell" ? "shell" : "model floor"} through its index.ts only`;
    }
    if (features.has(target)) {
      if (to !== `${target}/index.ts`) return "a feature imports another feature through its index.ts only";
      return features.has(source) ? orderRefusal(source, target, order) : null;
    }
    return `a feature does not import web/${target}`;
  }
  const allowed = BASE_IMPORTS[source] ?? [];
  return allowed.includes(target) ? null : `web/${source} does not import web/${target}`;
}

/** Each import that breaks the rule, as "file:line imports "specifier": reason". */
export function importViolations(files: ReadonlySet<string>, sources: readonly SourceImports[], order: FeatureOrder): string[] {
  const violations: string[] = [];
  for (const { file, imports } of sources) {
    for (const ref of imports) {
      if (!ref.specifier.startsWith(".")) continue;
      const targets = resolveImport(file, ref, files);
      const testing = isTest(file) || isTestSupport(file);
      let reason: string | null;
      if (targets.length === 0) reason = "names no file of the front end";
      // Tests may start what the front end talks to, such as the local cloud stand-in.
      else if (targets[0] === OUTSIDE) reason = testing ? null : "reaches outside the front end";
      else reason = targets.map((target) => refusal(file, target, order)).find((refused) => refused !== null) ?? null;
      if (reason !== null) violations.push(`${file}:${ref.line} imports "${ref.specifier}": ${reason}`);
    }
  }
  return violations;
}

/** The feature folders each feature folder imports, by the files the imports name. */
function featureEdges(files: ReadonlySet<string>, sources: readonly SourceImports[]): Map<string, Set<string>> {
  const edges = new Map<string, Set<string>>();
  for (const { file, imports } of sources) {
    const source = folderOf(file);
    if (!features.has(source)) continue;
    for (const ref of imports) {
      if (!ref.specifier.startsWith(".")) continue;
      for (const target of resolveImport(file, ref, files).map(folderOf)) {
        if (target === source || !features.has(target)) continue;
        edges.set(source, (edges.get(source) ?? new Set()).add(target));
      }
    }
  }
  return edges;
}

/**
 * Each cycle between feature folders, once, as "a -> b -> a", starting at
 * its alphabetically first folder. Tests count: a lower feature's test that
 * needs a higher one belongs with the composition root.
 */
export function featureCycles(files: ReadonlySet<string>, sources: readonly SourceImports[]): string[] {
  const edges = featureEdges(files, sources);
  const cycles = new Set<string>();
  const walk = (path: readonly string[]): void => {
    const last = path[path.length - 1] ?? "";
    for (const next of [...(edges.get(last) ?? [])].sort()) {
      const start = path.indexOf(next);
      if (start >= 0) {
        const loop = path.slice(start);
        const first = loop.reduce((low, folder, index) => (folder < (loop[low] ?? "") ? index : low), 0);
        const turned = [...loop.slice(first), ...loop.slice(0, first)];
        cycles.add([...turned, turned[0]].join(" -> "));
      } else walk([...path, next]);
    }
  };
  for (const folder of [...edges.keys()].sort()) walk([folder]);
  return [...cycles].sort();
}
