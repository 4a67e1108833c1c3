// The peer of preview_bench: parse-torrent-title (npm) over the same release names, one name per line of
// the file given as the argument. Prints the names parsed per second on one core.
// Usage: node bench/parse_torrent_title_peer.mjs NAMES_FILE   (install it first: cd bench && npm ci)
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { parse } = require("parse-torrent-title");

const MIN_SECONDS = 2;
const names = readFileSync(process.argv[2], "utf8").split("\n").filter((name) => name.length > 0);

let sink = 0;
const round = () => {
  for (const name of names) sink += parse(name).title?.length ?? 0;
};
round();
round();

let rounds = 0;
const start = process.hrtime.bigint();
let seconds = 0;
while (seconds < MIN_SECONDS) {
  round();
  rounds += 1;
  seconds = Number(process.hrtime.bigint() - start) / 1e9;
}
const perSecond = (names.length * rounds) / seconds;
console.log(`parse-torrent-title: ${Math.round(perSecond)} names/s (${names.length} names, ${rounds} rounds, checksum ${sink})`);
