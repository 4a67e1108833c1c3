import { invokeCommand } from "./invokeCommand";

export interface PathDialogOptions {
  directory: boolean;
  multiple: boolean;
}

/** What the native open dialog answers: null on cancel, one path, or a list of paths. */
export type PathDialogAnswer = string | string[] | null;

/** Opens the shell's native open dialog for files or folders. */
export function openPathDialog(options: PathDialogOptions): Promise<PathDialogAnswer> {
  return invokeCommand<PathDialogAnswer>("plugin:dialog|open", { options });
}
