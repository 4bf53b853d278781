// The psychokinesis test.
#pragma once

void PsychokinesisTest();
