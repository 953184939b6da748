// Keeps the picture library non-empty before the artwork generator has run.
