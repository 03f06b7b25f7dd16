import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useApi, useSession } from "../../data/app";
import { useSchedules } from "../../data/hooks";
import { queryKeys } from "../../data/queryKeys";
import type { Id, Schedule } from "../../data/types";
import { failureText } from "./errorText";
import { PageFrame } from "./PageFrame";
import { sameId } from "../../data/ids";
import { ScheduleRow } from "./ScheduleRow";

const FAILED = "That did not go through. Try again.";

/** The recurring jobs Vek runs: pause, resume, or delete one in two steps. */
export function SchedulesPage() {
  const api = useApi();
  const queryClient = useQueryClient();
  const isAdmin = useSession().user.role === "admin";
  const { data: schedules } = useSchedules();
  const [confirming, setConfirming] = useState<Id | null>(null);
  // Each change waits for the refetched list, so the row never shows its old state as settled.
  const refetch = () => queryClient.invalidateQueries({ queryKey: queryKeys.schedules });
  const toggle = useMutation({
    mutationFn: (s: Schedule) => api.setScheduleEnabled(s.id, !s.enabled),
    onSuccess: refetch,
  });
  const remove = useMutation({
    mutationFn: (id: Id) => api.deleteSchedule(id),
    onSuccess: () => {
      setConfirming(null);
      return refetch();
    },
  });
  // Each kind keeps its error until its next request; when both failed, the toggle's is shown.
  const failed = toggle.isError ? toggle : remove.isError ? remove : null;

  return (
    <PageFrame
      id="schedules-title"
      title="Schedules"
      sub={isAdmin ? "Every schedule in this workspace." : "Schedules you set up with Vek."}
    >
      {schedules && schedules.length === 0 && (
        <p className="page-note">No schedules yet. Ask Vek to do something every morning and it shows up here.</p>
      )}
      {schedules && schedules.length > 0 && (
        <ul className="rows">
          {schedules.map((schedule) => (
            <ScheduleRow
              key={String(schedule.id)}
              schedule={schedule}
              isAdmin={isAdmin}
              confirming={sameId(confirming, schedule.id)}
              toggling={toggle.isPending && sameId(toggle.variables?.id, schedule.id)}
              deleting={remove.isPending && sameId(remove.variables, schedule.id)}
              onToggle={() => toggle.mutate(schedule)}
              onAskDelete={() => setConfirming(schedule.id)}
              onDelete={() => remove.mutate(schedule.id)}
              onKeep={() => setConfirming(null)}
            />
          ))}
        </ul>
      )}
      {confirming !== null && (
        <p className="page-note">Deleting a schedule stops it for good. Pages it built go too.</p>
      )}
      {failed && (
        <p className="field-error" role="alert">
          {failureText(failed.error, FAILED)}
        </p>
      )}
    </PageFrame>
  );
}
