// What the window shows when a part of it outside the timeline rows fails while it renders: never a
// blank window, and a way back.
import { Button } from "../ui/Button";
import { BrandMark } from "./BrandMark";

export function FaultScreen() {
  return (
    <main className="onboarding" data-drag-region="">
      <div className="onb-card" role="alert">
        <BrandMark />
        <div className="onb-form">
          <h1>Something went wrong</h1>
          <p className="onb-lede">This window ran into a problem and stopped. Reload it to carry on.</p>
          <Button variant="primary" size="lg" onClick={() => window.location.reload()}>
            Reload
          </Button>
        </div>
      </div>
    </main>
  );
}
