include("{DEVICE}/ui.js");
var list = [1, 2, 3];
var sum = 0;
for (x in list) sum += x;
for (var i = 0; i < 10; i++) { if (i == 5) break; else continue; }
for (;;) { break; }
while (sum > 0) sum--;
do { sum++; } while (sum < 3);
switch (sum) { case 1: case 2: sum = 0; break; default: { sum = 1; } }
{
    .set(sum, 4)
    .lock(1)
    .print("x")
    .if (sum > 1): .dump(sum list)
    sum = typeof sum == "number" ? isDefined(sum) : !sum;
}
Console.print(trace(list));
++sum; --sum; sum++;
(sum);
[sum][0];
return;
