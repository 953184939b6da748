# The recovery page's pictures (sourced by take-screenshots.sh).
shot quenmark quenmark-recovery-scan-en.png English recovery-scan
shot quenmark quenmark-recovery-results-en.png English recovery-results
shot quenmark quenmark-recovery-preview-en.png English recovery-preview
shot quenmark quenmark-recovery-running-en.png English recovery-running
shot quenmark quenmark-recovery-done-en.png English recovery-done
shot quenmark quenmark-recovery-results-de.png Deutsch recovery-results
shot pellbrook pellbrook-recovery-preview-jp.png "日本語" recovery-preview
