var größe = "名\u0041";
// comment
x١ = 08;
/* open