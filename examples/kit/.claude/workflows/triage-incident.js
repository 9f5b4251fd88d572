/* Triage an incident and hand over to the incident-report skill. */
export const meta = {
  name: 'triage-incident',
  description: "Collect logs and traces for an incident, then draft the report.",
};

export const steps = ['collect traces by trace_id', 'draft the timeline', 'run the incident-report skill'];
