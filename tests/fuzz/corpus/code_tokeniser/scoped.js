{ .lock(a).trace(b); { .dump(c); }
  var x = -12.5 <<= 2; /* c */ }
#define A \
 B
