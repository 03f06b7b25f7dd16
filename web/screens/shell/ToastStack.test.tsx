import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { showToast } from "../../data/toasts";
import { ToastStack } from "./ToastStack";

afterEach(cleanup);

it("shows each toast with its role and icon, runs the action once and dismisses", () => {
  const run = vi.fn();
  const { container } = render(<ToastStack />);
  expect(container.innerHTML).toBe("");
  act(() => {
    showToast({ tone: "ok", text: "Saved a.txt to Downloads", action: { label: "Show in folder", run } });
    showToast({ tone: "error", text: "Could not save b.txt. Try again." });
  });
  const ok = screen.getByRole("status");
  expect(ok.className).toBe("toast toast-ok");
  const error = screen.getByRole("alert");
  expect(error.className).toBe("toast toast-error");
  fireEvent.click(screen.getByRole("button", { name: "Show in folder" }));
  expect(run).toHaveBeenCalledTimes(1);
  expect(screen.queryByRole("status")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(container.innerHTML).toBe("");
});
