# Lists the skipped tests in GoogleTest's output, each with its reason:
# whole tests ("file:line: Skipped" and the reason, then "[  SKIPPED ] Name
# (n ms)") and the cases a table test skips on its own ("[ SKIPPED  ] reason").
/^\[ RUN      \] / { test = $4; reason = ""; grab = 0; next }
/: Skipped$/ { grab = 1; next }
/^\[  SKIPPED \] [^ ]+ \(/ { print "  " test ": " reason; grab = 0; next }
/^\[ SKIPPED  \] / { sub(/^\[ SKIPPED  \] /, ""); print "  " test ", one case: " $0; next }
/^\[/ { grab = 0 }
grab && NF { reason = reason (reason == "" ? "" : " ") $0 }
