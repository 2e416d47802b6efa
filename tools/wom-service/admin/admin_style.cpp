// The admin pages' one stylesheet: plain, readable, and the chart's colours.
#include "admin/admin_pages.h"

const char kAdminStylesheet[] = R"(:root {
  --ink: #1d2433; --muted: #5b6475; --line: #d9dee7; --paper: #ffffff; --wash: #f4f6fa;
  --accent: #2f6fdb; --warn: #b3261e;
}
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--wash); }
header { display: flex; align-items: center; gap: 24px; padding: 10px 24px; background: #1d2433; color: #fff; }
header .brand { font-weight: 600; letter-spacing: 0.02em; }
header nav { display: flex; gap: 16px; flex: 1; }
header a { color: #dbe4ff; text-decoration: none; }
header a:hover { text-decoration: underline; }
header .logout button { background: transparent; color: #dbe4ff; border: 1px solid #56607a; border-radius: 4px; padding: 3px 10px; cursor: pointer; }
main { max-width: 1080px; margin: 0 auto; padding: 8px 24px 40px; }
h1 { font-size: 24px; margin: 18px 0 12px; }
h2 { font-size: 17px; margin: 26px 0 8px; }
section { margin-bottom: 8px; }
.figures { display: grid; grid-template-columns: repeat(auto-fill, minmax(150px, 1fr)); gap: 12px; }
.figure { background: var(--paper); border: 1px solid var(--line); border-radius: 6px; padding: 12px 14px; }
.figure .value { display: block; font-size: 22px; font-weight: 600; }
.figure .label { color: var(--muted); font-size: 13px; }
.chart { width: 100%; height: auto; background: var(--paper); border: 1px solid var(--line); border-radius: 6px; }
.chart .bar { fill: var(--accent); }
.chart .bar:hover { fill: #174ea6; }
.chart .grid { stroke: var(--line); stroke-width: 1; }
.chart text { fill: var(--muted); font-size: 12px; }
.chart .scale { text-anchor: end; }
table { width: 100%; border-collapse: collapse; background: var(--paper); border: 1px solid var(--line); }
th, td { text-align: left; padding: 6px 10px; border-bottom: 1px solid var(--line); vertical-align: top; }
th { background: #eef1f6; font-weight: 600; font-size: 13px; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
td.ident { font-family: ui-monospace, monospace; font-size: 13px; word-break: break-all; }
a { color: var(--accent); }
.search { display: flex; gap: 8px; align-items: center; margin: 8px 0 12px; }
.search input { flex: 1; max-width: 420px; padding: 6px 8px; border: 1px solid var(--line); border-radius: 4px; }
button { font: inherit; padding: 6px 14px; border: 1px solid var(--accent); background: var(--accent); color: #fff; border-radius: 4px; cursor: pointer; }
.pages { display: flex; gap: 16px; align-items: center; margin: 12px 0; }
.count, .note { color: var(--muted); }
.notice { margin: 0; padding: 8px 24px; background: #fff4d6; border-bottom: 1px solid #e8d59a; }
.error { color: var(--warn); font-weight: 600; }
.fields { display: grid; grid-template-columns: max-content 1fr; gap: 4px 16px; background: var(--paper); border: 1px solid var(--line); border-radius: 6px; padding: 12px 16px; }
.fields dt { color: var(--muted); }
.fields dd { margin: 0; font-family: ui-monospace, monospace; word-break: break-all; }
.document { background: var(--paper); border: 1px solid var(--line); border-radius: 6px; padding: 12px 16px; overflow-x: auto; font-size: 13px; white-space: pre-wrap; word-break: break-all; }
.login { display: flex; flex-direction: column; gap: 8px; max-width: 360px; }
.login input { padding: 6px 8px; border: 1px solid var(--line); border-radius: 4px; }
)";
