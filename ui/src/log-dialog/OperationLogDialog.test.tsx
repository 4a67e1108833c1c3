import { render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LogLine } from "./logLine";
import { OperationLogDialog } from "./OperationLogDialog";

const scrolled: Element[] = [];

beforeEach(() => {
  scrolled.length = 0;
  Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
    scrolled.push(this);
  });
});

const lines = (count: number): LogLine[] =>
  Array.from({ length: count }, (_, index) => ({ time: `10:00:${String(index % 60).padStart(2, "0")}`, message: `line ${index + 1}` }));

describe("OperationLogDialog", () => {
  it("says so while the log is empty", () => {
    render(<OperationLogDialog log={[]} onClose={vi.fn()} />);
    expect(screen.getByText("No operations logged yet.").className).toBe("OperationLog__empty");
  });

  it("shows one line per entry, oldest first, and scrolls the newest into view", () => {
    const { rerender } = render(<OperationLogDialog log={lines(2)} onClose={vi.fn()} />);
    const text = () => document.querySelector(".CodeBlock__text")!.textContent;
    expect(text()).toBe("[10:00:00] line 1\n[10:00:01] line 2");
    expect(scrolled).toEqual([screen.getByTestId("log-end")]);

    rerender(<OperationLogDialog log={lines(200)} onClose={vi.fn()} />);
    expect(text()!.split("\n")).toHaveLength(200);
    expect(text()!.endsWith("[10:00:19] line 200")).toBe(true);
    expect(scrolled).toHaveLength(2);
  });
});
