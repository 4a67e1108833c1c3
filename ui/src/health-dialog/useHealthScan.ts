import { useState } from "react";
import { scanHealth } from "../ipc/commands";
import { errorText } from "../ipc/invokeCommand";
import type { CollectionHealth } from "../ipc/types";
import type { KindFilter } from "./healthKinds";

/** The health report of one dialog opening: nothing until a scan, dropped when the dialog closes. */
export function useHealthScan() {
  const [report, setReport] = useState<CollectionHealth | null>(null);
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<KindFilter>("all");

  const scan = async (folder: string) => {
    setScanning(true);
    setError(null);
    setReport(null);
    try {
      setReport(await scanHealth(folder));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setScanning(false);
    }
  };

  const toggleKind = (kind: string) => setFilter((current) => (current === kind ? "all" : kind));

  return { report, scanning, error, filter, scan, toggleKind };
}
