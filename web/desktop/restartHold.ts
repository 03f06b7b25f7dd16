// Work a restart would lose (an unsent message, a send under way) holds a ready update's restart back.
import { useEffect } from "react";
import { updateController } from "./updates/updates";

/** Holds a restart while `holding` is true; releases when it turns false or the component goes away. */
export function useRestartHold(holding: boolean): void {
  useEffect(() => (holding ? updateController.hold() : undefined), [holding]);
}
