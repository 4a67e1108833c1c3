import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../ipc/invokeCommand";
import { getSettings, saveSettings, updateCrashDiagnostics } from "../ipc/commands";
import type { AppSettings } from "../ipc/types";
import { INITIAL_FORM, formFromSettings, settingsFromForm, type SettingsForm } from "./settingsForm";

export const SAVED_LABEL_MS = 2000;

/**
 * The General tab's form for the life of the dialog: filled once from the stored settings, saved
 * by handleSave, which reports the saved record through onSaved. What is changed before the stored
 * settings arrive stays as changed, and a Save waits for them, so that it keeps the stored values of
 * the fields left alone.
 */
export function useSettingsForm(onSaved: (settings: AppSettings) => void) {
  const [form, setForm] = useState<SettingsForm>(INITIAL_FORM);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const stored = useRef<Promise<SettingsForm>>(Promise.resolve(INITIAL_FORM));
  const changes = useRef<Partial<SettingsForm>>({});

  useEffect(() => {
    let live = true;
    stored.current = getSettings().then(formFromSettings, () => INITIAL_FORM);
    void stored.current.then((loaded) => {
      if (live) setForm({ ...loaded, ...changes.current });
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const update = useCallback((patch: Partial<SettingsForm>) => {
    changes.current = { ...changes.current, ...patch };
    setForm((current) => ({ ...current, ...patch }));
  }, []);

  const handleSave = async () => {
    setSaving(true);
    setError(null);
    setSaved(false);
    try {
      const settings = settingsFromForm({ ...(await stored.current), ...changes.current });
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
