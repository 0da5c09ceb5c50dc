@ECHO OFF
REM Checks the nodes; run it every night with Task Scheduler. The report,
REM with the reason of a failure (2>&1), is kept in C:\PCB\NODEDIFF.TXT.
CD \PCB
NODEDIFF -s > NODEDIFF.TXT 2>&1
IF ERRORLEVEL 2 GOTO FAILED
IF ERRORLEVEL 1 GOTO DIFFER
ECHO All nodes are set up alike.
GOTO END
:DIFFER
ECHO The nodes differ or drifted: see C:\PCB\NODEDIFF.TXT
GOTO END
:FAILED
ECHO NODEDIFF could not compare the nodes: see C:\PCB\NODEDIFF.TXT
:END
