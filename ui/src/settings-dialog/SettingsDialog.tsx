import { useEffect, useState } from "react";
import { Button } from "../components/Button";
import { ModalDialog } from "../components/ModalDialog";
import { TabStrip } from "../components/TabStrip";
import type { AppSettings } from "../ipc/types";
import { useColorModeStore } from "../settings/useColorMode";
import { GeneralTab } from "./GeneralTab";
import { LearnedFiltersTab } from "./LearnedFiltersTab";
import { useLearnedFilters } from "./useLearnedFilters";
import { useSettingsForm } from "./useSettingsForm";
import "./SettingsDialog.css";

const TABS = [
  { id: "general", label: "General" },
  { id: "filters", label: "Learned Filters" },
];

export interface SettingsDialogProps {
  onClose: () => void;
  onSaved: (settings: AppSettings) => void;
}

/**
 * Exists only while open: each opening starts from the initial form and fetches the settings. A
 * picked colour mode shows at once; closing without saving shows the one in force again.
 */
export function SettingsDialog({ onClose, onSaved }: SettingsDialogProps) {
  const colorModes = useColorModeStore();
  const [tab, setTab] = useState("general");
  const { form, update, saving, saved, error, handleSave } = useSettingsForm(onSaved);
  const filters = useLearnedFilters();
  const { loadPatterns } = filters;

  useEffect(() => {
    if (tab === "filters") void loadPatterns();
  }, [tab, loadPatterns]);

  const closeWithoutSaving = () => {
    colorModes.preview(colorModes.get().committed);
    onClose();
  };

  const pickColorMode = (colorMode: string) => {
    update({ colorMode });
    colorModes.preview(colorMode);
  };

  const footer =
    tab === "general" ? (
      <>
        <Button variant="ghost" type="button" onClick={closeWithoutSaving}>
          Cancel
        </Button>
        <Button variant="primary" type="button" disabled={saving} onClick={() => void handleSave()}>
          {saved ? "Saved!" : saving ? "Saving..." : "Save"}
        </Button>
      </>
    ) : undefined;

  return (
    <ModalDialog open onClose={closeWithoutSaving} title="Settings" width="460px" footer={footer}>
      <TabStrip tabs={TABS} active={tab} onChange={setTab} />
      {tab === "general" ? (
        <div className="SettingsDialog__general">
          <GeneralTab form={form} error={error} onChange={update} onColorMode={pickColorMode} />
        </div>
      ) : (
        <LearnedFiltersTab filters={filters} />
      )}
    </ModalDialog>
  );
}
