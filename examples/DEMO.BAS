' DEMO.BAS - a small QuickBASIC program to try velt on
DECLARE SUB ShowTable (N AS INTEGER)
DECLARE FUNCTION Factorial& (N AS INTEGER)

TYPE Reading
Value AS SINGLE
Label AS STRING * 10
END TYPE

DIM Total AS INTEGER
Total = 0
FOR I = 1 TO 5
      IF I MOD 2 = 0 THEN
PRINT I; "is even"
    ELSE
 PRINT I; "is odd"
  END IF
Total = Total + I
NEXT I

DO WHILE Total > 0
Total = Total - 4
LOOP

SELECT CASE Total
CASE IS < 0
PRINT "below zero"
CASE ELSE
PRINT "zero"
END SELECT

ShowTable 3
PRINT Factorial&(6)
END

SUB ShowTable (N AS INTEGER)
FOR Row = 1 TO N
	FOR Col = 1 TO N
		PRINT Row * Col;
	NEXT Col
	PRINT
NEXT Row
END SUB

FUNCTION Factorial& (N AS INTEGER)
IF N <= 1 THEN
Factorial& = 1
ELSE
Factorial& = N * Factorial&(N - 1)
END IF
END FUNCTION
