'open \' string
"x
/* open