import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../ipc/invokeCommand";
import { getSettings, saveSettings, updateCrashDiagnostics } from "../ipc/commands";
import type { AppSettings } from "../ipc/types";
import { INITIAL_FORM, formFromSettings, settingsFromForm, type SettingsForm } from "./settingsForm";

export const SAVED_LABEL_MS = 2000;

/**
 * The General tab's form for the life of the dialog: filled once from the stored settings, saved
 * by handleSave, which reports the saved record through onSaved.
 */
export function useSettingsForm(onSaved: (settings: AppSettings) => void) {
  const [form, setForm] = useState<SettingsForm>(INITIAL_FORM);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    getSettings().then(
      (settings) => {
        if (live) setForm(formFromSettings(settings));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const update = useCallback((patch: Partial<SettingsForm>) => {
    setForm((current) => ({ ...current, ...patch }));
  }, []);

  const handleSave = async () => {
    setSaving(true);
    setError(null);
    setSaved(false);
    const settings = settingsFromForm(form);
    try {
      await saveSettings(settings);
      updateCrashDiagnostics(settings).catch(() => {});
      setSaved(true);
      onSaved(settings);
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_LABEL_MS);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return { form, update, saving, saved, error, handleSave };
}
