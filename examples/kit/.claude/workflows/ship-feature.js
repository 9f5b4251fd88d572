// Ship a feature: branch, implement, lint, commit, open a merge request.
export const meta = {
  name: 'ship-feature',
  description: 'Take a JIRA ticket from branch to merge request. Runs nuv go-lint before committing.',
};

export const steps = [
  'git checkout -b feature/<JIRA-ID>-<short-description>',
  'implement and test',
  'nuv go-lint --diff origin/main..HEAD --exit-code',
  'git commit -m "<JIRA-ID>: <summary>"',
  'git push -u origin HEAD',
];
